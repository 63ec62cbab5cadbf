// Storing a run of characters as screen cells of one attribute, whole
// pieces at a time: the PC screen's blank rows and the batch's glyph runs.
// A cell is any two-byte record of a character byte and an attribute byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
// The attribute in every byte: a multiply and a shuffle (fewer steps than
// SSE2's broadcast of a byte).
[[gnu::always_inline]] inline __m128i PcAttrBytes(uint8_t attr) {
  return _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(attr * 0x01010101u)), 0);
}

// Sixteen characters already loaded stored as cells of attribute `attr`.
template <class Cell>
[[gnu::always_inline]] inline void PcStoreGlyphs16(Cell* cell, __m128i chars, uint8_t attr) {
  const __m128i a = PcAttrBytes(attr);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), _mm_unpacklo_epi8(chars, a));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 8), _mm_unpackhi_epi8(chars, a));
}
#endif

// Stores p[0..k) as cells of attribute `attr` from `cell` on. A run that is
// no whole number of pieces ends with a piece that overlaps the one before
// (the same cells stored twice), so no run takes a cell-by-cell loop (but
// without SSE2).
template <class Cell>
[[gnu::always_inline]] inline void PcStoreRun(Cell* cell, const char* p, size_t k, uint8_t attr) {
  // A cell is its character byte followed by its attribute byte: a run of
  // characters becomes cells by interleaving it with the attribute.
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1);
#if defined(__SSE2__)
  const __m128i a = PcAttrBytes(attr);
  auto store8 = [&](size_t at) {
    __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + at), _mm_unpacklo_epi8(c, a));
  };
  if (k >= 8) {
    size_t i = 0;
    for (; i + 16 <= k; i += 16) PcStoreGlyphs16(cell + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), attr);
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
      cell[at] = Cell{static_cast<uint8_t>(p[at]), attr};
      cell[at + 1] = Cell{static_cast<uint8_t>(p[at + 1]), attr};
    };
    store2(0);
    store2(k - 2);
    if (k <= 4) return;
  }
  for (size_t i = 0; i < k; ++i) cell[i] = Cell{static_cast<uint8_t>(p[i]), attr};
}

// Stores k cells of character `ch` and attribute `attr` from `cell` on (a
// blank row): one cell pattern stored eight cells at a time, the last piece
// overlapping the one before.
template <class Cell>
[[gnu::always_inline]] inline void PcFillRun(Cell* cell, size_t k, uint8_t ch, uint8_t attr) {
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1);
#if defined(__SSE2__)
  if (k >= 8) {
    const __m128i v = _mm_set1_epi16(static_cast<short>(ch | attr << 8));
    auto store8 = [&](size_t at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + at), v); };
    size_t i = 0;
    for (; i + 16 <= k; i += 16) {
      store8(i);
      store8(i + 8);
    }
    if (i + 8 <= k) {
      store8(i);
      i += 8;
    }
    if (i < k) store8(k - 8);
    return;
  }
#endif
  for (size_t i = 0; i < k; ++i) cell[i] = Cell{ch, attr};
}

// Stores p[0..k) as cells of attribute `attr` from `cell` on, for a run of
// 0 to 16 glyphs, without a branch: sixteen cells are stored whole, then the
// sixteen that follow the run are stored back as they were. p[0..16) must be
// readable and cell[0..k + 16) inside a row and its slack.
template <class Cell>
[[gnu::always_inline]] inline void PcStoreShortRun(Cell* cell, const char* p, size_t k, uint8_t attr) {
#if defined(__SSE2__)
  const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i a = PcAttrBytes(attr);
  __m128i* low = reinterpret_cast<__m128i*>(cell);
  __m128i* high = reinterpret_cast<__m128i*>(cell + 8);
  __m128i* pastLow = reinterpret_cast<__m128i*>(cell + k);
  __m128i* pastHigh = reinterpret_cast<__m128i*>(cell + k + 8);
  // The cells past the run are read before the run's piece is stored.
  const __m128i keepLow = _mm_loadu_si128(pastLow), keepHigh = _mm_loadu_si128(pastHigh);
  _mm_storeu_si128(low, _mm_unpacklo_epi8(chars, a));
  _mm_storeu_si128(high, _mm_unpackhi_epi8(chars, a));
  _mm_storeu_si128(pastLow, keepLow);
  _mm_storeu_si128(pastHigh, keepHigh);
#else
  PcStoreRun(cell, p, k, attr);
#endif
}

#if defined(__SSE2__)
// Sixteen cells' worth of ones, then sixteen of zeros: the sixteen words from
// [16 - k] on are the masks of a run of k cells.
alignas(64) inline constexpr int16_t kPcShortRunMasks[32] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                             -1, -1, -1, -1, -1, -1, -1, -1};
#endif

// PcStoreShortRun's work done with a blend instead: all 16 cells are
// written, those past the run with what they held. Quicker where the cells
// were just stored in whole pieces of eight from the same place (a blank row
// or a run of sixteen), whose stores its loads then take straight over.
// p[0..16) must be readable and cell[0..16) inside a row and its slack.
template <class Cell>
[[gnu::always_inline]] inline void PcBlendShortRun(Cell* cell, const char* p, size_t k, uint8_t attr) {
#if defined(__SSE2__)
  const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i a = PcAttrBytes(attr);
  // The cells' masks read out of a window of sixteen ones and sixteen zeros.
  const int16_t* masks = kPcShortRunMasks + (16 - k);
  const __m128i lowMask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks));
  const __m128i highMask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 8));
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
