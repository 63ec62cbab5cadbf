// Backdrop, main menu, sub-menus, quit dialogue and the bytes the renderer
// sends for them.
#include "setupfixture.h"

#include "platform/keydecoder.h"
#include "platform/renderer.h"
#include "platform/terminal.h"

namespace {

class MainMenu : public SetupScreens {
 protected:
  void SetUp() override {
    SetupScreens::SetUp();
    DrawBackdrop();
    DrawMainMenu();
  }
  int SelectedItem() {
    for (int item = 1; item <= 6; ++item)
      if (AttrAt(16, 5 + item) == 0x1B) return item;
    return 0;
  }
};

TEST_F(MainMenu, Backdrop) {
  EXPECT_EQ(Row(1, 1, 21), "ORVEL Door Setup v3.2");
  EXPECT_EQ(AttrAt(80, 1), 0x1B);
  EXPECT_EQ(CharAt(1, 2), 177);
  EXPECT_EQ(CharAt(80, 23), 177);
  EXPECT_EQ(AttrAt(1, 23), 7);
  EXPECT_EQ(CharAt(1, 24), 196);
  EXPECT_EQ(AttrAt(1, 24), 9);
  EXPECT_EQ(Row(24, 73, 80), "F1=Help\xC4");
  EXPECT_EQ(AttrAt(74, 24), 14);
  EXPECT_EQ(AttrAt(75, 24), 15);
  EXPECT_EQ(Row(6, 16, 43), "          General      >>   ");
  EXPECT_EQ(AttrAt(16, 7), 3);
  EXPECT_EQ(SelectedItem(), 1);
  EXPECT_EQ(Row(5, 40, 43), "Menu");
}

TEST_F(MainMenu, BarWrapsAndPlainLettersActAsArrowKeys) {
  Keys({kUpKey});
  EXPECT_EQ(RunMainMenuLoop(1), 6);   // the ESC the fixture adds at the end
  EXPECT_EQ(SelectedItem(), 6);
  Keys({kDownKey, K('P'), K('P'), K('H')});
  RunMainMenuLoop(6);
  EXPECT_EQ(SelectedItem(), 2);
  // ENTER on Quit ends the loop like ESC.
  Keys({kUpKey, kUpKey, kEnterKey});
  EXPECT_EQ(RunMainMenuLoop(2), 6);
  EXPECT_EQ(AttrAt(16, 11), 8);   // dark grey while the quit dialogue runs
}

TEST_F(MainMenu, ClosingHelpWithAnArrowKeyMovesTheBar) {
  auto before = Row(14, 1, 80);
  Keys({kF1Key, kDownKey});
  RunMainMenuLoop(1);
  EXPECT_EQ(SelectedItem(), 2);
  EXPECT_EQ(Row(14, 1, 80), before);
  // ";" opens the help window like F1.
  Keys({K(';'), K('x')});
  RunMainMenuLoop(2);
  EXPECT_FALSE(gWindows[2].open);
  EXPECT_EQ(SelectedItem(), 2);
}

TEST_F(MainMenu, GeneralSubMenuWrapsAfterItsFourthItem) {
  struct Seen {
    std::vector<int> sel;
  } seen;
  static Seen* gSeen;
  gSeen = &seen;
  gSetupTurnExtra = [] {
    if (!gWindows[2].open) return;
    for (int item = 1; item <= 4; ++item)
      if (AttrAt(16, 9 + item) == 0x1B) gSeen->sel.push_back(item);
  };
  Keys({kEnterKey, kDownKey, kDownKey, kDownKey, kDownKey, kEscKey, kEscKey});
  RunMainMenuLoop(1);
  EXPECT_EQ(seen.sel, (std::vector<int>{1, 2, 3, 4, 1}));
  EXPECT_FALSE(gWindows[2].open);
  EXPECT_EQ(SelectedItem(), 1);
  EXPECT_EQ(Row(5, 40, 43), "Menu");
}

// Every window taken off again, rows 2 to 23 show the shade as drawn.
TEST_F(SetupScreens, ClosingEveryWindowRestoresTheShade) {
  DrawBackdrop();
  std::vector<std::string> shade;
  for (int row = 2; row <= 23; ++row) shade.push_back(Row(row, 1, 80));
  DrawMainMenu();
  Keys({kEnterKey, kF1Key, K('x'), kEscKey, K('P'), K('P'), K('P'), K('P'), kEnterKey, kEnterKey, kEscKey});
  RunMainMenuLoop(1);   // the General menu with its help, the program information
  EXPECT_EQ(gRanOut, 0);
  CloseWindow(1);
  for (int row = 2; row <= 23; ++row) {
    EXPECT_EQ(Row(row, 1, 80), shade[static_cast<size_t>(row - 2)]) << row;
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(AttrAt(col, row), 7) << col << "," << row;
  }
  EXPECT_EQ(BoxCount(), 0);
}

TEST_F(MainMenu, QuitDialogue) {
  EXPECT_TRUE(RunQuitDialogue());   // no change: no dialogue
  EXPECT_EQ(gRanOut, 0);
  changesMade = true;
  auto before = Row(8, 1, 80);
  Keys({K('x'), kEscKey});
  EXPECT_FALSE(RunQuitDialogue());
  EXPECT_EQ(Row(8, 1, 80), before);
  Keys({K('n')});
  EXPECT_TRUE(RunQuitDialogue());
}

TEST_F(MainMenu, QuitDialogueText) {
  changesMade = true;
  static std::string shown;
  static uint8_t yAttr;
  gSetupTurnExtra = [] {
    shown = Row(8, 20, 45);
    yAttr = AttrAt(36, 8);
  };
  Keys({K('N')});
  RunQuitDialogue();
  EXPECT_EQ(shown, "  Save Changes (Y/N/ESC)  ");
  EXPECT_EQ(yAttr, 14);
}

// Moving the bar one item sends little; an idle screen sends nothing.
TEST_F(MainMenu, RendererSendsLittle) {
  static Renderer r;
  static std::vector<size_t> sizes;
  static int turn;
  r = Renderer{};
  r.utf8 = true;
  sizes.clear();
  turn = 0;
  gSetupTurnExtra = [] {
    sizes.push_back(RenderDiff(r).size());
    if (turn == 0) sizes.push_back(RenderDiff(r).size());   // nothing changed since
    if (turn == 0) TermPushKey(PcKey{0, kScanDown});
    ++turn;
  };
  RunMainMenuLoop(1);
  ASSERT_GE(sizes.size(), 3u);
  EXPECT_GT(sizes[0], 2000u);   // the first paint is the whole screen
  EXPECT_EQ(sizes[1], 0u);
  EXPECT_LE(sizes[2], 200u) << "bar move sent " << sizes[2] << " bytes";
  RecordProperty("barMoveBytes", static_cast<int>(sizes[2]));
  EXPECT_GT(sizes[2], 0u);
}

}  // namespace

namespace {

// 85 other keys are swallowed, one per step; ENTER ends after step 86. The
// colour of the steps changes after the 80th.
TEST_F(SetupScreens, MarqueeSwallowsKeysAndChangesColourAfter80Steps) {
  OpenWindowAt(2, 9, 4, 71, 21, "");
  Keys(std::vector<PcKey>(85, K('x')) + std::vector<PcKey>{kEnterKey});
  RunMarquee();
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(AttrAt(64, 20), 12);   // step 80
  EXPECT_EQ(AttrAt(65, 20), 15);   // step 81
  EXPECT_EQ(AttrAt(70, 20), 15);   // step 86
  EXPECT_EQ(AttrAt(10, 20), 12);   // step 26
  CloseWindow(2);
}

}  // namespace
