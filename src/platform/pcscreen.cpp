// The 80x25 PC text screen with the CRT unit's window, attribute and cursor.
#include "platform/pcscreen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/cellstore.h"

PcScreen gScreen;
void (*gPcBellHandler)() = nullptr;

namespace {

constexpr uint8_t kBel = 7, kBs = 8, kLf = 10, kCr = 13;
constexpr uint8_t kNormalAttr = 7;

// Marks the screen changed for the renderers.
void Touch() { ++gScreen.generation; }

// Blanks columns l..r of absolute row y in the current attribute.
void BlankRow(int y, int l, int r) {
  PcFillRun(gScreen.cells[y - 1] + (l - 1), static_cast<size_t>(r - l + 1), ' ', gScreen.attr);
}

bool FullWidthWindow() { return gScreen.winLeft == 1 && gScreen.winRight == kScreenCols; }

// Copies columns of the window from absolute row `from` to row `to`.
void CopyRow(int from, int to) {
  std::copy(gScreen.cells[from - 1] + (gScreen.winLeft - 1), gScreen.cells[from - 1] + gScreen.winRight,
            gScreen.cells[to - 1] + (gScreen.winLeft - 1));
}

// Moves rows top..bottom of the window up by one; the bottom row becomes blank.
void ScrollUp(int top) {
  if (top == 1 && PcWholeScreenWindow()) {
    PcScrollScreenUp();
    return;
  }
  if (FullWidthWindow()) {
    // Whole rows: the row map turns, the top row comes back as the bottom one.
    uint8_t* order = gScreen.cells.order;
    uint8_t first = order[top - 1];
    std::memmove(order + top - 1, order + top, static_cast<size_t>(gScreen.winBottom - top));
    order[gScreen.winBottom - 1] = first;
  } else {
    for (int y = top; y < gScreen.winBottom; ++y) CopyRow(y + 1, y);
  }
  BlankRow(gScreen.winBottom, gScreen.winLeft, gScreen.winRight);
}

// Moves rows top..bottom-1 of the window down by one; row top becomes blank.
void ScrollDown(int top) {
  if (FullWidthWindow()) {
    uint8_t* order = gScreen.cells.order;
    uint8_t last = order[gScreen.winBottom - 1];
    std::memmove(order + top, order + top - 1, static_cast<size_t>(gScreen.winBottom - top));
    order[top - 1] = last;
  } else {
    for (int y = gScreen.winBottom; y > top; --y) CopyRow(y - 1, y);
  }
  BlankRow(top, gScreen.winLeft, gScreen.winRight);
}

// Next row, scrolling the window when the cursor is on its bottom row.
void LineFeed() {
  if (gScreen.curY < gScreen.winBottom)
    ++gScreen.curY;
  else
    ScrollUp(gScreen.winTop);
}

// Keeps the cursor inside the window (after a window change of the caller's).
inline void ClampCursor() {
  if (gScreen.curX < gScreen.winLeft || gScreen.curX > gScreen.winRight) gScreen.curX = gScreen.winLeft;
  if (gScreen.curY < gScreen.winTop || gScreen.curY > gScreen.winBottom) gScreen.curY = gScreen.winTop;
}

}  // namespace

void PcReset() {
  gScreen.winLeft = 1;
  gScreen.winTop = 1;
  gScreen.winRight = kScreenCols;
  gScreen.winBottom = kScreenRows;
  gScreen.attr = kNormalAttr;
  for (int y = 1; y <= kScreenRows; ++y) BlankRow(y, 1, kScreenCols);
  gScreen.curX = 1;
  gScreen.curY = 1;
  gScreen.cursor = kCursorNormal;
  Touch();
}

void PcWindow(int left, int top, int right, int bottom) {
  // Like the CRT unit: an impossible window is ignored.
  if (left < 1 || top < 1 || right > kScreenCols || bottom > kScreenRows || left > right || top > bottom) return;
  gScreen.winLeft = left;
  gScreen.winTop = top;
  gScreen.winRight = right;
  gScreen.winBottom = bottom;
  gScreen.curX = left;
  gScreen.curY = top;
  Touch();
}

void PcTextColor(uint8_t fg) {
  uint8_t a = (gScreen.attr & 0x70) | (fg & 0x0F);
  if (fg > 0x0F) a |= 0x80;
  PcTextAttr(a);
}

void PcTextBackground(uint8_t bg) { PcTextAttr((gScreen.attr & 0x8F) | ((bg & 0x07) << 4)); }

void PcGotoXY(int x, int y) {
  int ax = gScreen.winLeft + x - 1, ay = gScreen.winTop + y - 1;
  if (x < 1 || y < 1 || ax > gScreen.winRight || ay > gScreen.winBottom) return;
  gScreen.curX = ax;
  gScreen.curY = ay;
  Touch();
}

void PcPlaceCursor(int x, int y) {
  gScreen.curX = x;
  gScreen.curY = y;
  Touch();
}


void PcClrScr() {
  for (int y = gScreen.winTop; y <= gScreen.winBottom; ++y) BlankRow(y, gScreen.winLeft, gScreen.winRight);
  gScreen.curX = gScreen.winLeft;
  gScreen.curY = gScreen.winTop;
  Touch();
}

void PcClrEol() {
  ClampCursor();
  BlankRow(gScreen.curY, gScreen.curX, gScreen.winRight);
  Touch();
}

void PcInsLine() {
  ClampCursor();
  ScrollDown(gScreen.curY);
  Touch();
}

void PcDelLine() {
  ClampCursor();
  ScrollUp(gScreen.curY);
  Touch();
}

void PcWriteChar(uint8_t c) {
  ClampCursor();
  switch (c) {
    case kBel:
      PcBell();   // a BEL on the terminal sounds by itself: no pause
      return;
    case kBs:
      if (gScreen.curX > gScreen.winLeft) --gScreen.curX;
      break;
    case kCr:
      gScreen.curX = gScreen.winLeft;
      break;
    case kLf:
      LineFeed();
      break;
    default:
      gScreen.cells[gScreen.curY - 1][gScreen.curX - 1] = PcCell{c, gScreen.attr};
      if (++gScreen.curX > gScreen.winRight) {
        gScreen.curX = gScreen.winLeft;
        LineFeed();
      }
      break;
  }
  Touch();
}

void PcWrite(std::string_view s) {
  for (char c : s) PcWriteChar(static_cast<uint8_t>(c));
}

void PcTextMode(int mode) {
  // A BIOS mode set clears the screen and resets the cursor; the CRT unit then
  // resets the window and the attribute.
  PcReset();
  gScreen.textMode = mode;
}

void PcSetCursorShape(CursorShape shape) {
  gScreen.cursor = shape;
  Touch();
}

void PcBell() {
  ++gScreen.bells;
  if (gPcBellHandler) gPcBellHandler();
}

unsigned PcTakeBells() {
  unsigned n = gScreen.bells;
  gScreen.bells = 0;
  return n;
}

void PcPutCell(int col, int row, uint8_t ch, uint8_t attr) {
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return;
  gScreen.cells[row - 1][col - 1] = PcCell{ch, attr};
  Touch();
}

PcCell PcGetCell(int col, int row) {
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return PcCell{};
  return gScreen.cells[row - 1][col - 1];
}

void PcScrollUp() {
  ScrollUp(gScreen.winTop);
  Touch();
}
