// Cells, frames, the box stack with its shadow, and the window slots.
#include "fixture.h"

namespace {

// A frame style and the glyphs expected for it: four corners, then the horizontal and vertical
// edge.
struct FrameCase {
  int style;
  uint8_t tl, tr, bl, br, h, v;
};

// Columns 78 to 80 take ABC and the rest goes on at column 1 of row 4. Colour 14 on 1 packs to (1
// << 4) | 14 = 0x1E.
TEST_F(Toolkit, WriteAtWrapsPastColumn80AndLeavesCursor) {
  PcGotoXY(5, 5);
  WriteAt(78, 3, 14, 1, "ABCDE");
  EXPECT_EQ(RowText(3, 78, 80), "ABC");
  EXPECT_EQ(RowText(4, 1, 2), "DE");
  EXPECT_EQ(AttrAt(2, 4), 0x1E);
  EXPECT_EQ(gScreen.curX, 5);
  EXPECT_EQ(gScreen.curY, 5);
}

TEST_F(Toolkit, FillBoxStopsAtColumn80) {
  FillPattern();
  FillBox(70, 2, 90, 3, 2, 4);
  EXPECT_EQ(CharAt(80, 2), ' ');
  EXPECT_EQ(AttrAt(80, 3), 0x42);
  // The pattern letter here is 'E'. Had columns 81 to 90 of row 2 wrapped, this cell would be
  // blank.
  EXPECT_EQ(CharAt(1, 3), 'A' + 4 % 26);   // nothing wrapped onto the next row
}

// Styles 0 to 4 repeat as 5 to 9; the larger values tried here, 12 and 255, serve as the glyph for
// the whole frame.
TEST_F(Toolkit, EveryFrameStyle) {
  const FrameCase cases[] = {
      {0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {5, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
      {1, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3}, {6, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
      {2, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA}, {7, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
      {3, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA}, {8, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
      {4, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3}, {9, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
      {12, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C}, {255, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.style);
    // A fresh pattern for each style keeps glyphs of the previous frame from passing for new ones.
    FillPattern();
    DrawFrame(10, 5, 20, 9, 14, 1, c.style);
    EXPECT_EQ(CharAt(10, 5), c.tl);
    EXPECT_EQ(CharAt(20, 5), c.tr);
    EXPECT_EQ(CharAt(10, 9), c.bl);
    EXPECT_EQ(CharAt(20, 9), c.br);
    for (int col = 11; col <= 19; ++col) {
      EXPECT_EQ(CharAt(col, 5), c.h);
      EXPECT_EQ(CharAt(col, 9), c.h);
    }
    for (int row = 6; row <= 8; ++row) {
      EXPECT_EQ(CharAt(10, row), c.v);
      EXPECT_EQ(CharAt(20, row), c.v);
      EXPECT_EQ(CharAt(15, row), ' ');
      EXPECT_EQ(AttrAt(15, row), 0x1E);
    }
    EXPECT_EQ(AttrAt(10, 5), 0x1E);
  }
}

// A box casts its shadow to the left and below. The shadow changes colours and keeps the
// characters, so the save has to cover more than the box itself for PopBox to give everything
// back.
TEST_F(Toolkit, ShadowedBoxSavesShadowAndPopRestoresIt) {
  FillPattern();
  auto before = Snapshot();
  uint8_t charUnderShadow = CharAt(8, 15);
  ASSERT_TRUE(PushBox(10, 12, 30, 20, 15, 1, 7));
  // Shadow: columns 8 and 9 from row 13 to 21, row 21 from column 9 to 28, in 7 on 0.
  EXPECT_EQ(AttrAt(8, 15), 0x07);
  EXPECT_EQ(CharAt(8, 15), charUnderShadow);
  EXPECT_EQ(AttrAt(9, 21), 0x07);
  EXPECT_EQ(AttrAt(28, 21), 0x07);
  // The row 21 shadow stops two columns short of the box's right edge at 30; column 29 still has
  // its pattern colour 0x0D.
  EXPECT_NE(AttrAt(29, 21), 0x07);
  EXPECT_NE(AttrAt(8, 12), 0x07);   // the shadow starts one row below the top
  EXPECT_EQ(CharAt(10, 12), 0xC9);
  PopBox();
  EXPECT_TRUE(SameCells(before, Snapshot()));
  EXPECT_EQ(BoxCount(), 0);
}

// At left 2 there is no room for two shadow columns, and at bottom 25 none for a row below. Either
// case drops the whole shadow, even the part that would fit.
TEST_F(Toolkit, NoShadowAtLeftColumn2OrBottomRow25) {
  for (auto [left, bottom] : {std::pair{2, 20}, std::pair{10, 25}}) {
    FillPattern();
    auto before = Snapshot();
    ASSERT_TRUE(PushBox(left, 12, 30, bottom, 15, 1, 7));
    // Outside the box nothing changed.
    auto after = Snapshot();
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        bool inside = col >= left && col <= 30 && row >= 12 && row <= bottom;
        if (!inside) {
          EXPECT_EQ(after[(row - 1) * 80 + col - 1].attr, before[(row - 1) * 80 + col - 1].attr);
        }
      }
    PopBox();
    EXPECT_TRUE(SameCells(before, Snapshot()));
  }
}

// Row 24 is the lowest bottom edge that still gets a shadow, here on the last screen row.
TEST_F(Toolkit, ShadowRowOfBoxEndingAtRow24IsRow25) {
  FillPattern();
  auto before = Snapshot();
  ASSERT_TRUE(PushBox(10, 12, 30, 24, 15, 1, 9));
  EXPECT_EQ(AttrAt(15, 25), 0x07);
  PopBox();
  EXPECT_TRUE(SameCells(before, Snapshot()));
}

TEST_F(Toolkit, EleventhPushBoxPrintsMessageAndDrawsNothing) {
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(PushBox(1 + i, 1 + i, 20 + i, 5 + i, 15, 1, 2));
  auto before = Snapshot();
  // The refusal message is printed at the cursor, so it is sent to row 24, outside the rows 1 to
  // 23 compared below.
  PcGotoXY(1, 24);
  EXPECT_FALSE(PushBox(40, 10, 60, 15, 15, 1, 2));
  EXPECT_EQ(BoxCount(), 10);
  EXPECT_EQ(RowText(24, 1, 20), "max windows exceeded");
  for (int row = 1; row <= 23; ++row)
    for (int col = 1; col <= 80; ++col) {
      PcCell now = PcGetCell(col, row);
      EXPECT_EQ(now.ch, before[(row - 1) * 80 + col - 1].ch);
    }
  while (BoxCount() > 0) PopBox();
  PopBox();   // empty stack: nothing happens
}

class Windows : public Toolkit {};

// Fills in position and title only. Nothing is drawn until OpenWindow, and the open flag and
// colours stay as they were.
void SetSlot(int n, int l, int t, int r, int b, const std::string& title) {
  gWindows[n].left = l;
  gWindows[n].top = t;
  gWindows[n].right = r;
  gWindows[n].bottom = b;
  gWindows[n].title = title;
}

// The title starts at right minus its length, 44 - 4 = 40, and ends at 43, leaving the corner
// glyph whole. It has its own colour, 0x1E, while the frame is 11 on black.
TEST_F(Windows, TitleEndsLeftOfTopRightCorner) {
  SetSlot(1, 15, 5, 44, 12, "Menu");
  OpenWindow(1);
  EXPECT_EQ(RowText(5, 40, 43), "Menu");
  EXPECT_EQ(AttrAt(40, 5), 0x1E);
  EXPECT_EQ(CharAt(44, 5), 0xB8);
  EXPECT_EQ(AttrAt(44, 5), 11);
  EXPECT_EQ(CharAt(15, 5), 0xD5);
  EXPECT_TRUE(gWindows[1].open);
}

// Unlike a box, a window casts its shadow to the right and below: columns 41 and 42 from one row
// under the top, and row 13 from left + 2 = 12 to right + 2 = 42.
TEST_F(Windows, ShadowRightAndBelow) {
  // Blink is set in every cell so that its loss under the shadow can be seen after closing.
  FillPattern(true);
  auto before = Snapshot();
  SetSlot(1, 10, 5, 40, 12, "X");
  OpenWindow(1);
  for (int row = 6; row <= 12; ++row) {
    EXPECT_EQ(AttrAt(41, row), 0x08);
    EXPECT_EQ(AttrAt(42, row), 0x08);
    EXPECT_EQ(CharAt(41, row), before[(row - 1) * 80 + 40].ch);
  }
  EXPECT_NE(AttrAt(41, 5), 0x08);
  EXPECT_NE(AttrAt(43, 8), 0x08);
  EXPECT_NE(AttrAt(11, 13), 0x08);
  for (int col = 12; col <= 42; ++col) EXPECT_EQ(AttrAt(col, 13), 0x08);
  EXPECT_NE(AttrAt(43, 13), 0x08);
  CloseWindow(1);
  // The blink bit is not given back: every cell else is as before.
  auto after = Snapshot();
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].ch, before[i].ch);
    int col = static_cast<int>(i % 80) + 1, row = static_cast<int>(i / 80) + 1;
    bool shadow = ((col == 41 || col == 42) && row >= 6 && row <= 12) || (row == 13 && col >= 12 && col <= 42);
    EXPECT_EQ(after[i].attr, shadow ? (before[i].attr & 0x7F) : before[i].attr) << col << "," << row;
  }
}

// Each part of a window's shadow is clipped by itself: right 79 leaves one column, right 80 none,
// and bottom 25 drops the row but keeps the columns.
TEST_F(Windows, ShadowsAtTheScreenEdges) {
  struct Case {
    int right, bottom;
    bool col1, col2, row;
  };
  for (Case c : {Case{80, 20, false, false, true}, Case{79, 20, true, false, true}, Case{60, 25, true, true, false},
                 Case{60, 24, true, true, true}}) {
    // The trace packs both edges into one number: 8020 is right 80, bottom 20.
    SCOPED_TRACE(c.right * 100 + c.bottom);
    ResetToolkit();
    FillPattern();
    auto before = Snapshot();
    SetSlot(2, 50, 10, c.right, c.bottom, "");
    OpenWindow(2);
    if (c.right < 80) {
      EXPECT_EQ(AttrAt(c.right + 1, 15) == 0x08, c.col1);
    }
    if (c.right < 79) {
      EXPECT_EQ(AttrAt(c.right + 2, 15) == 0x08, c.col2);
    }
    if (c.bottom < 25) {
      EXPECT_EQ(AttrAt(52, c.bottom + 1) == 0x08, c.row);
      // The shadow row ends at right + 2 but not past column 80, so rights of 79 and 80 both end
      // it there.
      EXPECT_EQ(AttrAt(std::min(c.right + 2, 80), c.bottom + 1), 0x08);
      EXPECT_NE(AttrAt(51, c.bottom + 1), 0x08);
    }
    CloseWindow(2);
    auto after = Snapshot();
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].ch, before[i].ch);
      EXPECT_EQ(after[i].attr & 0x7F, before[i].attr & 0x7F);
    }
  }
}

TEST_F(Windows, StackedWindowsGoInactiveAndBackActive) {
  FillPattern();
  auto before = Snapshot();
  SetSlot(0, 5, 3, 40, 15, "Base");
  SetSlot(1, 20, 8, 60, 20, "Upper");
  OpenWindow(0);
  // Taken while slot 0 is still active, so the comparison after CloseWindow(1) proves that its
  // title and active colour return.
  auto withBase = Snapshot();
  OpenWindow(1);
  // Slot 0 inactive: ═ top without title, │ sides, ╒╕╘╛, all in blue on black.
  EXPECT_EQ(RowText(3, 6, 19), std::string(14, '\xCD'));
  EXPECT_EQ(CharAt(36, 3), 0xCD);   // where the title was
  EXPECT_EQ(AttrAt(36, 3), InactiveFrameColor);
  EXPECT_EQ(InactiveFrameColor, 1);
  EXPECT_EQ(CharAt(5, 3), 0xD5);
  EXPECT_EQ(CharAt(40, 3), 0xB8);
  EXPECT_EQ(CharAt(5, 15), 0xD4);
  EXPECT_EQ(AttrAt(5, 15), 1);
  EXPECT_EQ(CharAt(5, 10), 0xB3);
  EXPECT_EQ(AttrAt(5, 10), 1);
  // The upper window is drawn over the lower frame where they overlap.
  EXPECT_EQ(CharAt(20, 15), 0xB3);
  // Both frames cross this cell. Slot 0's bottom edge would show 0xCD in colour 1, so dimming the
  // lower frame must not paint over the upper window.
  EXPECT_EQ(AttrAt(20, 15), 11);
  EXPECT_EQ(CharAt(30, 15), ' ');
  EXPECT_EQ(RowText(8, 55, 59), "Upper");
  CloseWindow(1);
  EXPECT_TRUE(SameCells(withBase, Snapshot()));
  EXPECT_EQ(RowText(3, 36, 39), "Base");
  CloseWindow(0);
  auto after = Snapshot();
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].ch, before[i].ch);
    EXPECT_EQ(after[i].attr & 0x7F, before[i].attr & 0x7F);
  }
}

// Slot 1 keeps its title and active colour 11 here, whereas in the test above opening slot 1
// dimmed the open slot 0.
TEST_F(Windows, OpeningSlot3WithSlot2ClosedChangesNoOtherFrame) {
  SetSlot(1, 5, 3, 40, 15, "One");
  OpenWindow(1);
  auto withOne = Snapshot();
  SetSlot(3, 50, 5, 70, 10, "Three");
  OpenWindow(3);
  EXPECT_EQ(RowText(3, 37, 39), "One");
  EXPECT_EQ(AttrAt(5, 10), 11);
  CloseWindow(3);
  EXPECT_TRUE(SameCells(withOne, Snapshot()));
  CloseWindow(3);   // not open: nothing happens
  EXPECT_TRUE(SameCells(withOne, Snapshot()));
}

TEST_F(Toolkit, SaveAndRestoreScreenWithCursor) {
  FillPattern();
  PcGotoXY(7, 9);
  auto before = Snapshot();
  SaveScreen(1);
  FillBox(1, 1, 80, 25, 0, 0);
  // The cursor is moved away so that finding it at 7,9 again can only come from RestoreScreen.
  PcGotoXY(1, 1);
  RestoreScreen(1);
  EXPECT_TRUE(SameCells(before, Snapshot()));
  EXPECT_EQ(gScreen.curX, 7);
  EXPECT_EQ(gScreen.curY, 9);
}

}  // namespace

namespace {

// A second save would take the already darkened shadow cells for the originals, and closing would
// leave them dark. The count of 1 shows that reopening puts no second entry on the box stack. The
// pattern has no blink bits, so an exact comparison holds.
TEST_F(Windows, ReopeningAnOpenSlotKeepsTheColoursUnderItsShadow) {
  FillPattern();
  auto before = Snapshot();
  SetSlot(1, 10, 5, 40, 12, "X");
  OpenWindow(1);
  OpenWindow(1);
  EXPECT_EQ(BoxCount(), 1);
  CloseWindow(1);
  EXPECT_TRUE(SameCells(before, Snapshot()));
}

}  // namespace
