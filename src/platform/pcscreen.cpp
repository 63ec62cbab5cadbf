// The 80x25 PC text screen with the CRT unit's window, attribute and cursor.
#include "platform/pcscreen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

PcScreen gScreen;
void (*gPcBellHandler)() = nullptr;

namespace {

constexpr uint8_t kBel = 7, kBs = 8, kLf = 10, kCr = 13;
constexpr uint8_t kNormalAttr = 7;

// Marks the screen changed for the renderers.
void Touch() { ++gScreen.generation; }

// A cell is its character byte followed by its attribute byte: a run of
// characters becomes cells by interleaving it with the attribute.
static_assert(sizeof(PcCell) == 2 && offsetof(PcCell, ch) == 0 && offsetof(PcCell, attr) == 1);

// Stores p[0..k) as cells of attribute `attr` from `cell` on. A run that is
// no whole number of pieces ends with a piece that overlaps the one before
// (the same cells stored twice), so no run takes a cell-by-cell loop (but
// without SSE2).
[[gnu::always_inline]] inline void StoreRun(PcCell* cell, const char* p, size_t k, uint8_t attr) {
#if defined(__SSE2__)
  const __m128i a = _mm_set1_epi8(static_cast<char>(attr));
  auto store8 = [&](size_t at) {
    __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + at), _mm_unpacklo_epi8(c, a));
  };
  if (k >= 8) {
    size_t i = 0;
    for (; i + 16 <= k; i += 16) {
      __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), _mm_unpacklo_epi8(c, a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i + 8), _mm_unpackhi_epi8(c, a));
    }
    if (i + 8 <= k) {
      store8(i);
      i += 8;
    }
    if (i < k) store8(k - 8);
    return;
  }
  if (k >= 4) {
    auto store4 = [&](size_t at) {
      uint32_t w;
      std::memcpy(&w, p + at, sizeof w);
      __m128i c = _mm_cvtsi32_si128(static_cast<int>(w));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cell + at), _mm_unpacklo_epi8(c, a));
    };
    store4(0);
    store4(k - 4);
    return;
  }
#endif
  if (k >= 2) {
    auto store2 = [&](size_t at) {
      cell[at] = PcCell{static_cast<uint8_t>(p[at]), attr};
      cell[at + 1] = PcCell{static_cast<uint8_t>(p[at + 1]), attr};
    };
    store2(0);
    store2(k - 2);
    if (k <= 4) return;
  }
  for (size_t i = 0; i < k; ++i) cell[i] = PcCell{static_cast<uint8_t>(p[i]), attr};
}

// Blanks columns l..r of absolute row y in the current attribute.
void BlankRow(int y, int l, int r) {
  static const char kBlanks[kScreenCols + 1] =
      "                                                                                ";
  StoreRun(gScreen.cells[y - 1] + (l - 1), kBlanks, static_cast<size_t>(r - l + 1), gScreen.attr);
}

bool FullWidthWindow() { return gScreen.winLeft == 1 && gScreen.winRight == kScreenCols; }

// Copies columns of the window from absolute row `from` to row `to`.
void CopyRow(int from, int to) {
  std::copy(gScreen.cells[from - 1] + (gScreen.winLeft - 1), gScreen.cells[from - 1] + gScreen.winRight,
            gScreen.cells[to - 1] + (gScreen.winLeft - 1));
}

// Moves rows top..bottom of the window up by one; the bottom row becomes blank.
void ScrollUp(int top) {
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

// Glyphs that reach the window's right edge: each piece up to the edge
// stored as one run, then on to the next row, as the last glyph's wrap does.
[[gnu::noinline]] void WriteGlyphsWrapping(const char* p, size_t left) {
  const uint8_t attr = gScreen.attr;
  for (;;) {
    size_t room = static_cast<size_t>(gScreen.winRight - gScreen.curX + 1);
    size_t k = std::min(room, left);
    StoreRun(gScreen.cells[gScreen.curY - 1] + (gScreen.curX - 1), p, k, attr);
    if (k < room) {
      gScreen.curX += static_cast<int>(k);
      break;
    }
    p += k;
    left -= k;
    gScreen.curX = gScreen.winLeft;
    LineFeed();
    if (left == 0) break;
  }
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

// Plain glyphs in one pass: one clamp and one change mark for the lot; a run
// that ends short of the window's right edge (the usual case) in one store.
void PcWriteGlyphs(std::string_view s) {
  ClampCursor();
  size_t left = s.size();
  if (left <= static_cast<size_t>(gScreen.winRight - gScreen.curX)) {
    StoreRun(gScreen.cells[gScreen.curY - 1] + (gScreen.curX - 1), s.data(), left, gScreen.attr);
    gScreen.curX += static_cast<int>(left);
  } else {
    WriteGlyphsWrapping(s.data(), left);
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
