// The 80x25 PC text screen: (character, attribute) cells with the CRT-style
// window, text attribute and cursor. It is the single source of truth for
// what the local screen shows; the terminal renderer paints it. The rows are
// reached through a row map, so a full-width scroll turns the map instead of
// moving cells.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/cellstore.h"

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

struct PcCell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  friend bool operator==(const PcCell&, const PcCell&) = default;
};

// Cells past a row's last column that nobody reads: a short run of glyphs
// is stored as one whole piece of this many cells, then this many cells past
// the run are written back as they were (see PcStoreShortRun).
constexpr int kRowSlack = 16;

// The cells, read and written as cells[row][col] (0-based, screen order).
struct PcRows {
  PcCell store[kScreenRows][kScreenCols + kRowSlack];
  uint8_t order[kScreenRows];   // order[row] = the store row shown as screen row `row`

  PcRows() {
    for (int r = 0; r < kScreenRows; ++r) order[r] = static_cast<uint8_t>(r);
  }
  PcCell* operator[](int row) { return store[order[row]]; }
  const PcCell* operator[](int row) const { return store[order[row]]; }
  // Same cells in screen order (the row maps may differ).
  friend bool operator==(const PcRows& a, const PcRows& b) {
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c)
        if (!(a[r][c] == b[r][c])) return false;
    return true;
  }
};

enum CursorShape : uint8_t { kCursorNormal, kCursorInsert, kCursorHidden };

struct PcScreen {
  PcRows cells;
  // Window in absolute 1-based screen coordinates (inclusive).
  int winLeft = 1, winTop = 1, winRight = kScreenCols, winBottom = kScreenRows;
  uint8_t attr = 7;           // background*16 + foreground, bit 7 blink
  int curX = 1, curY = 1;     // absolute 1-based cursor position
  CursorShape cursor = kCursorNormal;
  int textMode = 3;           // BIOS mode; 3 = 80x25 colour (the only one drawn)
  uint32_t generation = 0;    // bumped on every change; renderers compare it
  uint32_t bells = 0;         // bells reported and not yet taken by the terminal side
};

extern PcScreen gScreen;

void PcReset();                                   // blank screen, full window, attr 7, cursor home
void PcWindow(int left, int top, int right, int bottom);  // absolute; cursor to window home
inline void PcTextAttr(uint8_t attr) {   // in line: colour art sets it before nearly every glyph
  gScreen.attr = attr;
  ++gScreen.generation;
}
void PcTextColor(uint8_t fg);                     // fg 0-15 (+128 blink), background kept
void PcTextBackground(uint8_t bg);                // bg 0-7, foreground and blink kept
void PcGotoXY(int x, int y);                      // window-relative; outside the window ignored
// Absolute 1-based position, the window aside: a saved cursor put back.
void PcPlaceCursor(int x, int y);
inline int PcWhereX() { return gScreen.curX - gScreen.winLeft + 1; }   // window-relative column
inline int PcWhereY() { return gScreen.curY - gScreen.winTop + 1; }    // window-relative row
void PcClrScr();                                  // clear window in current attr, cursor home
void PcClrEol();                                  // clear cursor..window right edge
void PcInsLine();                                 // insert blank line at cursor row, window scrolls down
void PcDelLine();                                 // delete cursor row, window scrolls up
void PcScrollUp();                                // window scrolls up one row, the new bottom row blank
void PcWriteChar(uint8_t c);                      // console semantics: CR, LF, BS, BEL; wrap and scroll
void PcWrite(std::string_view s);
void PcTextMode(int mode);                        // remembers the mode, resets window, clears
void PcSetCursorShape(CursorShape shape);
// A bell: the screen only reports it (PcWriteChar of BEL does) and calls the
// handler the terminal side has set, which takes the bells and rings them.
void PcBell();
unsigned PcTakeBells();                           // the bells reported since the last take
extern void (*gPcBellHandler)();

// The window is the whole screen (as it is for a screen file on a door
// without a status line).
inline bool PcWholeScreenWindow() {
  return gScreen.winLeft == 1 && gScreen.winRight == kScreenCols && gScreen.winTop == 1 && gScreen.winBottom == kScreenRows;
}

// The whole screen up by one row (at every line end of a long screen file),
// as PcScrollUp for a window that is the whole screen does, but without the
// screen marked changed; returns the new bottom row. The row map turns with
// moves of a known size, and the new bottom row is blanked in the current
// attribute with a known count of whole stores, no loop.
[[gnu::always_inline]] inline PcCell* PcScrollScreenUp() {
  uint8_t* order = gScreen.cells.order;
  uint8_t first = order[0];
  uint64_t low, mid, high;
  std::memcpy(&low, order + 1, 8);
  std::memcpy(&mid, order + 9, 8);
  std::memcpy(&high, order + 17, 8);
  std::memcpy(order, &low, 8);
  std::memcpy(order + 8, &mid, 8);
  std::memcpy(order + 16, &high, 8);
  order[kScreenRows - 1] = first;
  PcCell* row = gScreen.cells.store[first];
  // Ten stores written out: PcFillRun's loop for any count costs plain
  // text 4 % here.
#if defined(__SSE2__)
  static_assert(kScreenCols % 8 == 0);
  const __m128i blank = _mm_set1_epi16(static_cast<short>(' ' | gScreen.attr << 8));
#pragma GCC unroll 16
  for (int x = 0; x < kScreenCols; x += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), blank);
#else
  for (int x = 0; x < kScreenCols; ++x) row[x] = PcCell{' ', gScreen.attr};
#endif
  return row;
}

// Direct cell access in absolute coordinates; no cursor movement, no window.
void PcPutCell(int col, int row, uint8_t ch, uint8_t attr);
PcCell PcGetCell(int col, int row);
