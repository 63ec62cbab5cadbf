// Shared set-up of the toolkit tests: a blank screen, no boxes, closed windows,
// no keys waiting.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/keydecoder.h"
#include "platform/pcscreen.h"
#include "platform/platformfixture.h"
#include "platform/terminal.h"
#include "setupui/boxes.h"
#include "setupui/keywait.h"
#include "setupui/screen.h"
#include "setupui/windows.h"

// Boxes are popped before the platform reset because PopBox puts saved cells back on the screen;
// popped later, they would spoil the blank screen.
inline void ResetToolkit() {
  while (BoxCount() > 0) PopBox();
  ResetPlatform();
  InitKeyWait();
  InitWindows();
}

// Every cell of the screen, for before/after comparisons.
inline std::vector<PcCell> Snapshot() {
  // Cells are stored row by row: column c of row r is entry (r - 1) * 80 + c - 1, so column 41 of
  // row 6 is entry 440.
  std::vector<PcCell> v;
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col) v.push_back(PcGetCell(col, row));
  return v;
}

// Records the first differing cell as a test failure itself and stops there, so one wrong screen
// does not flood the log. Entry 440 is printed as 41,6; unequal sizes just return false.
inline bool SameCells(const std::vector<PcCell>& a, const std::vector<PcCell>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) {
      ADD_FAILURE() << "cell " << (i % 80 + 1) << "," << (i / 80 + 1) << ": " << int(a[i].ch) << "/" << int(a[i].attr)
                    << " vs " << int(b[i].ch) << "/" << int(b[i].attr);
      return false;
    }
  return true;
}

// Compares with the live screen and records no failure, for callers that expect it to change.
inline bool SameCellsQuiet(const std::vector<PcCell>& a) {
  for (size_t i = 0; i < a.size(); ++i) {
    PcCell c = PcGetCell(static_cast<int>(i % 80) + 1, static_cast<int>(i / 80) + 1);
    if (c.ch != a[i].ch || c.attr != a[i].attr) return false;
  }
  return true;
}

// A screen full of distinct characters and colours so restores can be seen.
inline void FillPattern(bool blink = false) {
  // Column 10, row 5 gets 'P' ('A' + 15) in 0x5A. The background stays within 0 to 6, so bit 7 is
  // set just when blink is asked for.
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col)
      PcPutCell(col, row, static_cast<uint8_t>('A' + (col + row) % 26), static_cast<uint8_t>((blink ? 0x80 : 0) | ((row % 7) << 4) | (col % 16)));
}

inline std::string RowText(int row, int from, int to) {
  std::string s;
  for (int col = from; col <= to; ++col) s += static_cast<char>(CharAt(col, row));
  return s;
}

inline void PushChar(uint8_t c) { TermPushKey(PcKey{c, 0}); }
inline void PushScan(uint8_t scan) { TermPushKey(PcKey{0, scan}); }
inline void PushText(const std::string& s) {
  for (unsigned char c : s) PushChar(c);
}

class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override { ResetToolkit(); }
  void TearDown() override { ResetToolkit(); }
};
