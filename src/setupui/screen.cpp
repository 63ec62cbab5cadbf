// The setup program's cell access on the PC text screen: coloured text at a
// position, single cells read and recoloured, filled rectangles, and the ten
// slots that save and restore the whole screen with the cursor.
#include "setupui/screen.h"

#include <vector>

#include "platform/pcscreen.h"

bool gMonochrome = false;

namespace {

constexpr int kSaveSlots = 10;

struct SavedScreen {
  bool used = false;
  std::vector<PcCell> cells;
};

SavedScreen gSaved[kSaveSlots + 1];
int gSavedX = 1, gSavedY = 1;

bool OnScreen(int column, int row) {
  return column >= 1 && column <= kScreenCols && row >= 1 && row <= kScreenRows;
}

}  // namespace

// The Linux screen is always the colour text screen (mode 3).
void DetectScreen() { gMonochrome = gScreen.textMode == 7; }

void WriteAt(int column, int row, int foreground, int background, std::string_view text) {
  uint8_t attr = static_cast<uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
  // A linear offset, as in screen memory: no clipping at the right edge.
  int pos = (row - 1) * kScreenCols + (column - 1);
  for (unsigned char c : text) {
    if (pos >= 0 && pos < kScreenCols * kScreenRows) PcPutCell(pos % kScreenCols + 1, pos / kScreenCols + 1, c, attr);
    ++pos;
  }
}

uint8_t CharAt(int column, int row) { return OnScreen(column, row) ? PcGetCell(column, row).ch : 0; }

uint8_t AttrAt(int column, int row) { return OnScreen(column, row) ? PcGetCell(column, row).attr : 0; }

void SetAttrAt(int column, int row, uint8_t attr) {
  if (OnScreen(column, row)) PcPutCell(column, row, PcGetCell(column, row).ch, attr);
}

void PutCharAt(int column, int row, uint8_t ch, uint8_t attr) {
  if (OnScreen(column, row)) PcPutCell(column, row, ch, attr);
}

void FillBox(int left, int top, int right, int bottom, int foreground, int background) {
  uint8_t attr = static_cast<uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
  if (right > kScreenCols) right = kScreenCols;
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) PutCharAt(col, row, ' ', attr);
}

void SaveScreen(int slot) {
  if (slot < 1 || slot > kSaveSlots) return;
  gSavedX = gScreen.curX;
  gSavedY = gScreen.curY;
  SavedScreen& s = gSaved[slot];
  s.cells.clear();
  for (int row = 0; row < kScreenRows; ++row) s.cells.insert(s.cells.end(), gScreen.cells[row], gScreen.cells[row] + kScreenCols);
  s.used = true;
}

void RestoreScreen(int slot) {
  if (slot < 1 || slot > kSaveSlots || !gSaved[slot].used) return;
  SavedScreen& s = gSaved[slot];
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col) {
      const PcCell& c = s.cells[(row - 1) * kScreenCols + (col - 1)];
      PcCell now = PcGetCell(col, row);
      if (now.ch != c.ch || now.attr != c.attr) PcPutCell(col, row, c.ch, c.attr);
    }
  s.cells.clear();
  s.cells.shrink_to_fit();
  s.used = false;
  // The saved position is absolute; the setup program keeps the full window.
  PcPlaceCursor(gSavedX, gSavedY);
}
