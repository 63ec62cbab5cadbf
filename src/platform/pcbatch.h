// Writes to the PC screen with the cursor, its row and the attribute held in
// locals rather than in gScreen: the local ANSI interpreter's plain-text loop
// opens a batch, writes its glyphs, line ends, colours and moves through it
// and closes it, so gScreen is read once and written once for the lot.
//
// A batch opens only for a cursor inside the window and keeps it there.
// While one is open, nothing else may touch the screen: close it first (and
// open a new one after). The batch is a plain value and the helpers that are
// not inline take and return values, so the compiler can keep it in
// registers: the byte stores into the cells would otherwise force every field
// to be read again after each store.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/cellstore.h"
#include "platform/pcscreen.h"

struct PcBatch {
  PcCell* row;   // the cursor's row of cells
  int x, y;      // the cursor, absolute 1-based, inside the window
  // The window's right edge, as gScreen has it; its other edges, needed only
  // at line ends, are read from gScreen there, so that they hold no register.
  int right;
  // The text attribute (0-255), in a whole word: one spilled to the stack
  // then reads back at the size it was stored at, straight from the store.
  unsigned attr;
};

// Opens a batch on gScreen; false (and nothing opened) when the cursor is
// outside the window.
inline bool PcOpenBatch(PcBatch& b) {
  const PcScreen& s = gScreen;
  if (s.curX < s.winLeft || s.curX > s.winRight || s.curY < s.winTop || s.curY > s.winBottom) return false;
  b = PcBatch{gScreen.cells[s.curY - 1], s.curX, s.curY, s.winRight, s.attr};
  return true;
}

// Puts the batch's cursor and attribute into gScreen and marks the screen
// changed (once for everything written through the batch).
inline void PcCloseBatch(const PcBatch& b) {
  gScreen.curX = b.x;
  gScreen.curY = b.y;
  gScreen.attr = static_cast<uint8_t>(b.attr);
  ++gScreen.generation;
}

// A line feed on the window's bottom row: the window scrolls up (the new row
// blank in `attr`); returns that bottom row's cells.
PcCell* PcBatchScrollUp(uint8_t attr);

// Next row, scrolling the window when the cursor is on its bottom row.
inline void PcBatchLineFeed(PcBatch& b) {
  if (b.y < gScreen.winBottom) {
    ++b.y;
    b.row = gScreen.cells[b.y - 1];
  } else {
    b.row = PcBatchScrollUp(static_cast<uint8_t>(b.attr));
  }
}

inline void PcBatchReturn(PcBatch& b) { b.x = gScreen.winLeft; }

// One glyph (no control character) at the cursor; at the window's right
// edge the cursor wraps to the next row, as PcWriteChar's does.
inline void PcBatchGlyph(PcBatch& b, uint8_t c) {
  b.row[b.x - 1] = PcCell{c, static_cast<uint8_t>(b.attr)};
  if (b.x < b.right) {
    ++b.x;
  } else {
    PcBatchReturn(b);
    PcBatchLineFeed(b);
  }
}

// Glyphs that reach the window's right edge: each piece up to the edge
// stored as one run, then on to the next row. With kWhole (at most 16
// glyphs, p[0..32) readable) each piece is stored whole (see
// PcBlendShortRun), without a branch on its length.
template <bool kWhole>
inline PcBatch PcBatchWrap(PcBatch b, const char* p, size_t k) {
  auto store = [&b, &p](size_t count) {
    if constexpr (kWhole)
      PcBlendShortRun(b.row + (b.x - 1), p, count, static_cast<uint8_t>(b.attr));
    else
      PcStoreRun(b.row + (b.x - 1), p, count, static_cast<uint8_t>(b.attr));
  };
  for (;;) {
    size_t room = static_cast<size_t>(b.right - b.x + 1);
    if (k < room) {
      store(k);
      b.x += static_cast<int>(k);
      return b;
    }
    store(room);
    p += room;
    k -= room;
    PcBatchReturn(b);
    PcBatchLineFeed(b);
    if (k == 0) return b;
  }
}
// The general case out of line.
PcBatch PcBatchWrapGlyphs(PcBatch b, const char* p, size_t k);

// A run of glyphs; one that ends short of the window's right edge (the usual
// case) in one store. p[0..readable) may be read.
[[gnu::always_inline]] inline void PcBatchGlyphs(PcBatch& b, const char* p, size_t k, size_t readable) {
  if (k <= static_cast<size_t>(b.right - b.x)) {
    if (k <= 16 && readable >= 16)
      PcBlendShortRun(b.row + (b.x - 1), p, k, static_cast<uint8_t>(b.attr));
    else
      PcStoreRun(b.row + (b.x - 1), p, k, static_cast<uint8_t>(b.attr));
    b.x += static_cast<int>(k);
  } else if (k <= 16 && readable >= 32) {
    b = PcBatchWrap<true>(b, p, k);
  } else {
    b = PcBatchWrapGlyphs(b, p, k);
  }
}
