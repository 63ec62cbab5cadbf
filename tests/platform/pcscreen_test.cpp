// The PC text screen: CRT-style window, cursor, scrolling and console controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pcscreen.h"
#include "platform/platformfixture.h"

namespace {

// Characters of absolute row `row`, columns l..r.
std::string Row(int row, int l = 1, int r = kScreenCols) {
  std::string s;
  for (int x = l; x <= r; ++x) s.push_back(static_cast<char>(PcGetCell(x, row).ch));
  return s;
}

// Fills the whole screen with '#' in attribute 0x1F so changes outside a window show.
void FillBackground() {
  for (int y = 1; y <= kScreenRows; ++y)
    for (int x = 1; x <= kScreenCols; ++x) PcPutCell(x, y, '#', 0x1F);
}

struct PcScreenTest : ::testing::Test {
  void SetUp() override { ResetPlatform(); }
};

TEST_F(PcScreenTest, WritingWrapsAtTheWindowRightEdgeAndStaysInside) {
  FillBackground();
  PcWindow(10, 5, 20, 10);
  PcTextAttr(0x4E);
  PcWrite("ABCDEFGHIJKL");
  EXPECT_EQ(Row(5, 9, 21), "#ABCDEFGHIJK#");
  EXPECT_EQ(Row(6, 9, 12), "#L##");
  EXPECT_EQ(PcGetCell(10, 5).attr, 0x4E);
  EXPECT_EQ(PcWhereX(), 2);
  EXPECT_EQ(PcWhereY(), 2);
  EXPECT_EQ(gScreen.curX, 11);
  EXPECT_EQ(gScreen.curY, 6);
}

TEST_F(PcScreenTest, WriteAtWindowBottomRightScrollsOnlyTheWindow) {
  FillBackground();
  PcWindow(10, 5, 14, 7);
  PcTextAttr(0x07);
  PcClrScr();
  PcWrite("11111222223333");
  EXPECT_EQ(Row(7, 10, 14), "3333 ");
  PcWriteChar('3');  // last cell: the window scrolls, the cursor goes to the new bottom row
  EXPECT_EQ(Row(4, 9, 15), "#######");
  EXPECT_EQ(Row(5, 9, 15), "#22222#");
  EXPECT_EQ(Row(6, 9, 15), "#33333#");
  EXPECT_EQ(Row(7, 9, 15), "#     #");
  EXPECT_EQ(Row(8, 9, 15), "#######");
  EXPECT_EQ(PcWhereX(), 1);
  EXPECT_EQ(PcWhereY(), 3);
}

TEST_F(PcScreenTest, WriteAtScreenBottomRightScrollsTheScreen) {
  PcWrite("top");
  PcGotoXY(80, 25);
  PcWriteChar('Z');
  EXPECT_EQ(Row(24, 80, 80), "Z");
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_NE(Row(1, 1, 3), "top");
  EXPECT_EQ(gScreen.curX, 1);
  EXPECT_EQ(gScreen.curY, 25);
}

TEST_F(PcScreenTest, ControlCharactersAtWindowEdges) {
  PcWindow(10, 5, 20, 7);
  PcWrite("AB");
  PcWriteChar(8);
  PcWriteChar(8);
  PcWriteChar(8);  // not past the window's left edge
  EXPECT_EQ(PcWhereX(), 1);
  EXPECT_EQ(Row(5, 10, 11), "AB");  // BS does not erase
  PcWrite("xyz\n");
  EXPECT_EQ(PcWhereX(), 4);  // LF moves down only
  EXPECT_EQ(PcWhereY(), 2);
  PcWriteChar('\r');
  EXPECT_EQ(gScreen.curX, 10);
  PcWrite("row2\r\nrow3\n");  // LF on the bottom row scrolls, keeping the column
  EXPECT_EQ(Row(5, 10, 14), "row2 ");
  EXPECT_EQ(Row(6, 10, 14), "row3 ");
  EXPECT_EQ(Row(7, 10, 14), "     ");
  EXPECT_EQ(PcWhereX(), 5);
  EXPECT_EQ(PcWhereY(), 3);
}

// The screen only reports a bell; the handler the terminal side set takes it.
TEST_F(PcScreenTest, BellIsReportedOnceToTheHandler) {
  static unsigned taken, calls;
  taken = calls = 0;
  void (*saved)() = gPcBellHandler;
  gPcBellHandler = [] {
    ++calls;
    taken += PcTakeBells();
  };
  PcWrite("a\ab\a");
  gPcBellHandler = saved;
  EXPECT_EQ(calls, 2u);
  EXPECT_EQ(taken, 2u);
  EXPECT_EQ(PcTakeBells(), 0u);
  EXPECT_EQ(Row(1, 1, 3), "ab ");
}

TEST_F(PcScreenTest, PlacedCursorIsAbsoluteAndShows) {
  PcWindow(10, 5, 30, 8);
  uint32_t gen = gScreen.generation;
  PcPlaceCursor(3, 20);   // outside the window: put back as it was saved
  EXPECT_EQ(gScreen.curX, 3);
  EXPECT_EQ(gScreen.curY, 20);
  EXPECT_NE(gScreen.generation, gen);
  PcWrite("x");            // the next write comes back inside the window
  EXPECT_EQ(PcGetCell(10, 5).ch, 'x');
}

TEST_F(PcScreenTest, BellChangesNoCell) {
  PcWrite("ab");
  uint32_t gen = gScreen.generation;
  PcWriteChar(7);
  EXPECT_EQ(Row(1, 1, 3), "ab ");
  EXPECT_EQ(gScreen.curX, 3);
  EXPECT_EQ(gScreen.generation, gen);
}

TEST_F(PcScreenTest, InsertAndDeleteLineInsideWindow) {
  FillBackground();
  PcWindow(5, 2, 9, 5);
  PcTextAttr(0x17);
  PcWrite("aaaaabbbbbcccccdddd");
  PcGotoXY(3, 2);
  PcInsLine();
  EXPECT_EQ(Row(2, 4, 10), "#aaaaa#");
  EXPECT_EQ(Row(3, 4, 10), "#     #");
  EXPECT_EQ(Row(4, 4, 10), "#bbbbb#");
  EXPECT_EQ(Row(5, 4, 10), "#ccccc#");
  EXPECT_EQ(Row(6, 4, 10), "#######");
  EXPECT_EQ(PcGetCell(5, 3).attr, 0x17);
  EXPECT_EQ(PcWhereX(), 3);  // the cursor stays
  PcGotoXY(1, 1);
  PcDelLine();
  EXPECT_EQ(Row(1, 4, 10), "#######");
  EXPECT_EQ(Row(2, 4, 10), "#     #");
  EXPECT_EQ(Row(3, 4, 10), "#bbbbb#");
  EXPECT_EQ(Row(4, 4, 10), "#ccccc#");
  EXPECT_EQ(Row(5, 4, 10), "#     #");
}

TEST_F(PcScreenTest, ClearToEndOfLineAndClearScreenStayInWindow) {
  FillBackground();
  PcWindow(5, 2, 9, 3);
  PcTextAttr(0x20);
  PcGotoXY(3, 2);
  PcClrEol();
  EXPECT_EQ(Row(3, 4, 10), "###   #");
  EXPECT_EQ(PcGetCell(7, 3).attr, 0x20);
  EXPECT_EQ(PcWhereX(), 3);
  PcClrScr();
  EXPECT_EQ(Row(1, 4, 10), "#######");
  EXPECT_EQ(Row(2, 4, 10), "#     #");
  EXPECT_EQ(Row(3, 4, 10), "#     #");
  EXPECT_EQ(Row(4, 4, 10), "#######");
  EXPECT_EQ(PcWhereX(), 1);
  EXPECT_EQ(PcWhereY(), 1);
}

TEST_F(PcScreenTest, CursorAndWindowLimits) {
  PcWindow(10, 5, 20, 10);
  PcGotoXY(11, 6);
  EXPECT_EQ(PcWhereX(), 11);
  EXPECT_EQ(gScreen.curX, 20);
  PcGotoXY(12, 1);  // outside: ignored
  PcGotoXY(1, 7);
  PcGotoXY(0, 1);
  EXPECT_EQ(PcWhereX(), 11);
  EXPECT_EQ(PcWhereY(), 6);
  PcWindow(20, 5, 10, 10);  // impossible window: ignored
  PcWindow(1, 1, 81, 25);
  EXPECT_EQ(gScreen.winLeft, 10);
  EXPECT_EQ(gScreen.winRight, 20);
  PcPutCell(0, 1, 'x', 7);  // outside the screen: ignored
  PcPutCell(81, 25, 'x', 7);
  EXPECT_EQ(PcGetCell(0, 0).ch, ' ');
}

TEST_F(PcScreenTest, ColoursAndTextMode) {
  PcTextAttr(0x1E);
  PcTextColor(4);
  EXPECT_EQ(gScreen.attr, 0x14);
  PcTextColor(4 + 128);
  EXPECT_EQ(gScreen.attr, 0x94);
  PcTextBackground(3);
  EXPECT_EQ(gScreen.attr, 0xB4);
  PcTextColor(15);
  EXPECT_EQ(gScreen.attr, 0x3F);
  PcWindow(3, 3, 10, 10);
  PcWrite("text");
  PcSetCursorShape(kCursorHidden);
  PcTextMode(1);
  EXPECT_EQ(gScreen.textMode, 1);
  EXPECT_EQ(gScreen.winLeft, 1);
  EXPECT_EQ(gScreen.winBottom, kScreenRows);
  EXPECT_EQ(gScreen.attr, 7);
  EXPECT_EQ(gScreen.cursor, kCursorNormal);
  EXPECT_EQ(Row(3, 3, 6), "    ");
}

TEST_F(PcScreenTest, EveryChangeBumpsTheGeneration) {
  uint32_t g = gScreen.generation;
  PcWriteChar('x');
  EXPECT_NE(gScreen.generation, g);
  g = gScreen.generation;
  PcGotoXY(5, 5);
  EXPECT_NE(gScreen.generation, g);
  g = gScreen.generation;
  PcPutCell(2, 2, 'y', 7);
  EXPECT_NE(gScreen.generation, g);
  g = gScreen.generation;
  PcSetCursorShape(kCursorInsert);
  EXPECT_NE(gScreen.generation, g);
}

}  // namespace

// Scrolls of full-width windows turn the row map instead of moving cells:
// after many of them every row must still show what a plain model of the
// rows says, to PcGetCell and to cells[][] alike, and writing at the cursor
// must land on the row shown there.
TEST(PcScreenRowMap, FullWidthScrollsMatchAModelOfTheRows) {
  struct Band {
    int top, bottom;
  } bands[] = {{1, 25}, {1, 24}, {3, 20}, {25, 25}, {10, 11}};
  for (const Band& band : bands) {
    PcReset();
    std::vector<std::string> model(kScreenRows);
    for (int r = 0; r < kScreenRows; ++r) {
      model[r] = std::string(kScreenCols, static_cast<char>('A' + r));
      for (int c = 1; c <= kScreenCols; ++c) PcPutCell(c, r + 1, static_cast<uint8_t>('A' + r), 7);
    }
    PcWindow(1, band.top, kScreenCols, band.bottom);
    const std::string blank(kScreenCols, ' ');
    uint32_t seed = 99;
    for (int step = 0; step < 200; ++step) {
      seed = seed * 1103515245 + 12345;
      int height = band.bottom - band.top + 1;
      int row = 1 + static_cast<int>((seed >> 16) % height);   // window-relative
      int abs = band.top + row - 1;
      switch ((seed >> 8) % 3) {
        case 0:  // line feed on the bottom row scrolls the window up
          PcGotoXY(1, height);
          PcWriteChar('\n');
          model.erase(model.begin() + band.top - 1);
          model.insert(model.begin() + band.bottom - 1, blank);
          break;
        case 1:
          PcGotoXY(1, row);
          PcInsLine();
          model.erase(model.begin() + band.bottom - 1);
          model.insert(model.begin() + abs - 1, blank);
          break;
        default:
          PcGotoXY(1, row);
          PcDelLine();
          model.erase(model.begin() + abs - 1);
          model.insert(model.begin() + band.bottom - 1, blank);
          break;
      }
      // A glyph at the cursor's row lands where the model says.
      PcGotoXY(5, row);
      PcWrite("z");
      model[abs - 1][4] = 'z';
    }
    for (int r = 1; r <= kScreenRows; ++r) {
      ASSERT_EQ(Row(r), model[r - 1]) << "band " << band.top << "-" << band.bottom << " row " << r;
      for (int c = 1; c <= kScreenCols; ++c) ASSERT_EQ(gScreen.cells[r - 1][c - 1].ch, PcGetCell(c, r).ch);
    }
    // The same picture put cell by cell (row map in order) compares equal.
    PcScreen turned = gScreen;
    PcReset();
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c) PcPutCell(c, r, turned.cells[r - 1][c - 1].ch, turned.cells[r - 1][c - 1].attr);
    EXPECT_TRUE(turned.cells == gScreen.cells);
    PcPutCell(80, 25, '!', 7);
    EXPECT_FALSE(turned.cells == gScreen.cells);
  }
}
