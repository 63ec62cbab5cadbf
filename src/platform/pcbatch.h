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
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/pcscreen.h"

// Stores p[0..k) as cells of attribute `attr` from `cell` on. A run that is
// no whole number of pieces ends with a piece that overlaps the one before
// (the same cells stored twice), so no run takes a cell-by-cell loop (but
// without SSE2).
[[gnu::always_inline]] inline void PcStoreRun(PcCell* cell, const char* p, size_t k, uint8_t attr) {
  // A cell is its character byte followed by its attribute byte: a run of
  // characters becomes cells by interleaving it with the attribute.
  static_assert(sizeof(PcCell) == 2 && offsetof(PcCell, ch) == 0 && offsetof(PcCell, attr) == 1);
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

// Stores p[0..k) as cells of attribute `attr` from `cell` on, for a run of
// 1 to 16 glyphs, without a branch: all 16 cells are written, those past the
// run with what they held. p[0..16) must be readable and cell[0..16) inside
// a row and its slack.
[[gnu::always_inline]] inline void PcStoreShortRun(PcCell* cell, const char* p, size_t k, uint8_t attr) {
#if defined(__SSE2__)
  const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i a = _mm_set1_epi8(static_cast<char>(attr));
  const __m128i count = _mm_set1_epi16(static_cast<short>(k));
  const __m128i lowMask = _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), count);
  const __m128i highMask = _mm_cmplt_epi16(_mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15), count);
  auto blend = [](__m128i mask, __m128i fresh, __m128i old) {
    return _mm_or_si128(_mm_and_si128(mask, fresh), _mm_andnot_si128(mask, old));
  };
  __m128i* low = reinterpret_cast<__m128i*>(cell);
  __m128i* high = reinterpret_cast<__m128i*>(cell + 8);
  _mm_storeu_si128(low, blend(lowMask, _mm_unpacklo_epi8(chars, a), _mm_loadu_si128(low)));
  _mm_storeu_si128(high, blend(highMask, _mm_unpackhi_epi8(chars, a), _mm_loadu_si128(high)));
#else
  PcStoreRun(cell, p, k, attr);
#endif
}

struct PcBatch {
  PcCell* row;                    // the cursor's row of cells
  int x, y;                       // the cursor, absolute 1-based, inside the window
  int left, top, right, bottom;   // the window, as gScreen has it
  uint8_t attr;                   // the text attribute
};

// Opens a batch on gScreen; false (and nothing opened) when the cursor is
// outside the window.
inline bool PcOpenBatch(PcBatch& b) {
  const PcScreen& s = gScreen;
  if (s.curX < s.winLeft || s.curX > s.winRight || s.curY < s.winTop || s.curY > s.winBottom) return false;
  b = PcBatch{gScreen.cells[s.curY - 1], s.curX, s.curY, s.winLeft, s.winTop, s.winRight, s.winBottom, s.attr};
  return true;
}

// Puts the batch's cursor and attribute into gScreen and marks the screen
// changed (once for everything written through the batch).
inline void PcCloseBatch(const PcBatch& b) {
  gScreen.curX = b.x;
  gScreen.curY = b.y;
  gScreen.attr = b.attr;
  ++gScreen.generation;
}

// A line feed on the window's bottom row: the window scrolls up (the new row
// blank in `attr`); returns that bottom row's cells.
PcCell* PcBatchScrollUp(uint8_t attr);

// Next row, scrolling the window when the cursor is on its bottom row.
inline void PcBatchLineFeed(PcBatch& b) {
  if (b.y < b.bottom) {
    ++b.y;
    b.row = gScreen.cells[b.y - 1];
  } else {
    b.row = PcBatchScrollUp(b.attr);
  }
}

inline void PcBatchReturn(PcBatch& b) { b.x = b.left; }

// One glyph (no control character) at the cursor; at the window's right
// edge the cursor wraps to the next row, as PcWriteChar's does.
inline void PcBatchGlyph(PcBatch& b, uint8_t c) {
  b.row[b.x - 1] = PcCell{c, b.attr};
  if (b.x < b.right) {
    ++b.x;
  } else {
    b.x = b.left;
    PcBatchLineFeed(b);
  }
}

// Glyphs that reach the window's right edge: each piece up to the edge
// stored as one run, then on to the next row.
PcBatch PcBatchWrapGlyphs(PcBatch b, const char* p, size_t k);

// A run of glyphs; one that ends short of the window's right edge (the usual
// case) in one store. p[0..readable) may be read.
[[gnu::always_inline]] inline void PcBatchGlyphs(PcBatch& b, const char* p, size_t k, size_t readable) {
  if (k <= static_cast<size_t>(b.right - b.x)) {
    if (k <= 16 && readable >= 16)
      PcStoreShortRun(b.row + (b.x - 1), p, k, b.attr);
    else
      PcStoreRun(b.row + (b.x - 1), p, k, b.attr);
    b.x += static_cast<int>(k);
  } else {
    b = PcBatchWrapGlyphs(b, p, k);
  }
}
