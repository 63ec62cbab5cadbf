// Item help lines and help windows: the texts and their colour markup.
#include "setupfixture.h"

namespace {

TEST_F(SetupScreens, PairWithoutHelpLineShowsNotAvailable) {
  ShowItemHelp(1, 7);
  EXPECT_EQ(Row(25, 1, 39), "Function Not available  in this release");
  EXPECT_EQ(Row(25, 40, 79), std::string(40, ' '));
  EXPECT_EQ(AttrAt(1, 25), 7);
}

TEST_F(SetupScreens, EightyCharacterLineWithSixMarkersShows73) {
  WriteAt(1, 25, 4, 0, std::string(80, 'Z'));
  ShowItemHelp(4, 13);
  EXPECT_EQ(Row(25, 1, 73), "Command-line parameters for this protocol(%P=Comport,%B=Speed,%U=Username");
  EXPECT_EQ(Row(25, 74, 80), "ZZZZZZZ");   // columns after the last written keep what they showed
  EXPECT_EQ(AttrAt(43, 25), 14);   // "%P" in yellow
  EXPECT_EQ(AttrAt(44, 25), 14);
  EXPECT_EQ(AttrAt(45, 25), 7);    // "="
  EXPECT_EQ(AttrAt(42, 25), 7);
}

TEST_F(SetupScreens, MarkerAroundOneLetter) {
  ShowItemHelp(1, 11);   // "Use upload Function in ORVEL . ^Y^=Yes  ^N^=No"
  EXPECT_EQ(Row(25, 1, 42), "Use upload Function in ORVEL . Y=Yes  N=No");
  EXPECT_EQ(AttrAt(32, 25), 14);
  EXPECT_EQ(AttrAt(33, 25), 7);
  EXPECT_EQ(AttrAt(39, 25), 14);
  EXPECT_EQ(AttrAt(40, 25), 7);
}

TEST_F(SetupScreens, AnyMarkerClosesAMarkedStretchInTheHelpLine) {
  // "Path & Filename of Menu-Ansi/Ascii               (~NO EXTENSION~)":
  // "&" opens light cyan, the first "~" closes it, the second opens red.
  ShowItemHelp(3, 21);
  EXPECT_EQ(AttrAt(1, 25), 7);
  EXPECT_EQ(AttrAt(6, 25), 11);    // " Filename..." after "&"
  int open = 6 + static_cast<int>(std::string(" Filename of Menu-Ansi/Ascii               (").size());
  EXPECT_EQ(Row(25, open, open + 1), "NO");
  EXPECT_EQ(AttrAt(open, 25), 7);
  EXPECT_EQ(CharAt(open + 12, 25), ')');
  EXPECT_EQ(AttrAt(open + 12, 25), 12);
}

// What the help window showed, captured while it waits for its key.
struct HelpCapture {
  std::vector<std::string> rows;
  std::vector<std::vector<uint8_t>> attrs;
  bool seen = false;
};
HelpCapture* gCapture = nullptr;

void CaptureHelp() {
  if (gCapture->seen || !gWindows[2].open) return;
  gCapture->seen = true;
  for (int row = 4; row <= 16; ++row) {
    gCapture->rows.push_back(Row(row, 7, 73));
    std::vector<uint8_t> a;
    for (int col = 7; col <= 73; ++col) a.push_back(AttrAt(col, row));
    gCapture->attrs.push_back(a);
  }
}

TEST_F(SetupScreens, HelpWindowSeparateMarkersAndCarriedColour) {
  HelpCapture cap;
  gCapture = &cap;
  gSetupTurnExtra = CaptureHelp;
  auto before = Row(10, 1, 80);
  Keys({K('x')});
  ShowHelpScreen(0, 3, 2);
  ASSERT_TRUE(cap.seen);
  EXPECT_EQ(cap.rows[0].substr(62, 4), "Help");
  // Line 9 at row 13: "... Press ^F~1": F yellow, 1 light red, and the
  // blanks after it keep light red.
  std::string line9 = cap.rows[13 - 4];
  size_t f = line9.find("Press F1");
  ASSERT_NE(f, std::string::npos);
  EXPECT_EQ(f, 48u);   // column 55: text from column 9, less the markers passed
  EXPECT_EQ(cap.attrs[13 - 4][f + 6], 14);
  EXPECT_EQ(cap.attrs[13 - 4][f + 7], 12);
  EXPECT_EQ(cap.attrs[13 - 4][f + 9], 12);
  // Line 3 starts at column 9 in grey: "Walk through menus ..."
  EXPECT_EQ(cap.rows[7 - 4].substr(2, 4), "Walk");
  EXPECT_EQ(Row(10, 1, 80), before);   // closed again
  EXPECT_FALSE(gWindows[2].open);
}

TEST_F(SetupScreens, HelpWindowWithoutTopicIsEmptyAndWaits) {
  HelpCapture cap;
  gCapture = &cap;
  gSetupTurnExtra = CaptureHelp;
  Keys({K('x')});
  ShowHelpScreen(2, 9, 2);
  ASSERT_TRUE(cap.seen);
  for (int row = 5; row <= 15; ++row) EXPECT_EQ(cap.rows[row - 4].substr(1, 65), std::string(65, ' ')) << row;
  EXPECT_EQ(gRanOut, 0);
}

TEST_F(SetupScreens, EveryHelpTextFitsItsTable) {
  for (int menu = 0; menu <= 10; ++menu)
    for (int item = 0; item <= 55; ++item) {
      EXPECT_LE(ItemHelpText(menu, item).size(), 89u);
      for (int n = 1; n <= 11; ++n) EXPECT_LE(HelpScreenLine(menu, item, n).size(), 66u) << menu << "," << item << "," << n;
    }
  EXPECT_EQ(HelpScreenLine(0, 4, 9), "Go with your cursor to that specific item and Press ^F~1");
  EXPECT_EQ(HelpScreenLine(1, 1, 11), "^14^=&Yellow&                 ^15^=&White&");
  EXPECT_EQ(HelpScreenLine(4, 13, 11), "We have tested ORVEL succesfully with  CeXYZ and DSZ/GSZ.");
  EXPECT_EQ(HelpScreenLine(3, 9, 6), "                 ^DISABLED^");
  EXPECT_EQ(ItemHelpText(3, 19), "Key for Write message to sysop function");
}

}  // namespace
