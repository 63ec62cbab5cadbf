// The whole-piece cell stores: every length they take, at several places in a
// row, writes exactly its cells and leaves every other cell as it was.
#include "platform/cellstore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Cell {
  uint8_t ch, attr;
};

constexpr size_t kCells = 128;
// Every cell starts out different from its neighbours, so that a cell put
// back from the wrong place shows.
Cell Untouched(size_t i) { return Cell{static_cast<uint8_t>(0x80 + i), static_cast<uint8_t>(0x5A ^ i)}; }

struct Row {
  Cell cells[kCells];
  Row() {
    for (size_t i = 0; i < kCells; ++i) cells[i] = Untouched(i);
  }
};

// The cells of `row`: from `at`, `k` cells of `want(i)` and attribute `attr`,
// every other cell untouched.
template <class Want>
::testing::AssertionResult Holds(const Row& row, size_t at, size_t k, uint8_t attr, Want want) {
  for (size_t i = 0; i < kCells; ++i) {
    bool inRun = i >= at && i < at + k;
    Cell expect = inRun ? Cell{want(i - at), attr} : Untouched(i);
    if (row.cells[i].ch != expect.ch || row.cells[i].attr != expect.attr)
      return ::testing::AssertionFailure() << "cell " << i << " of a run of " << k << " at " << at;
  }
  return ::testing::AssertionSuccess();
}

std::string Glyphs() {
  std::string s;
  for (int i = 0; i < 64; ++i) s += static_cast<char>(0x41 + (i * 7) % 26 + (i % 3) * 0x60);
  return s;
}

TEST(CellStore, ShortRunsStoreTheirCellsOnly) {
  const std::string glyphs = Glyphs();
  // Both ways of storing a short run whole: the cells past it stored back,
  // or blended in.
  using Store = void (*)(Cell*, const char*, size_t, uint8_t);
  for (Store store : {Store{PcStoreShortRun<Cell>}, Store{PcBlendShortRun<Cell>}})
    for (size_t at : {0u, 1u, 5u, 40u, 87u})
      for (size_t k = 0; k <= 16; ++k) {
        Row row;
        store(row.cells + at, glyphs.data() + k, k, static_cast<uint8_t>(0x1E + k));
        ASSERT_TRUE(Holds(row, at, k, static_cast<uint8_t>(0x1E + k),
                          [&](size_t i) { return static_cast<uint8_t>(glyphs[k + i]); }));
      }
}

TEST(CellStore, RunsOfAnyLengthStoreTheirCellsOnly) {
  const std::string glyphs = Glyphs();
  for (size_t at : {0u, 3u, 17u})
    for (size_t k = 0; k <= 60; ++k) {
      Row row;
      PcStoreRun(row.cells + at, glyphs.data(), k, 0x70);
      ASSERT_TRUE(Holds(row, at, k, 0x70, [&](size_t i) { return static_cast<uint8_t>(glyphs[i]); }));
    }
}

TEST(CellStore, FillsStoreTheirCellsOnly) {
  for (size_t at : {0u, 1u, 9u, 30u})
    for (size_t k = 0; k <= 90; ++k) {
      Row row;
      PcFillRun(row.cells + at, k, ' ', 0x07);
      ASSERT_TRUE(Holds(row, at, k, 0x07, [](size_t) { return uint8_t{' '}; }));
    }
}

}  // namespace
