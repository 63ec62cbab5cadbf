// The status line: the ten page texts, the colours and the "(CHAT)" mark on
// row 25, and that cursor and colours come back afterwards on both sides.
#include "doorkit/statusline.h"

#include <string>

#include "kitfixture.h"

namespace {
using kit::Esc;

class StatusLineTest : public ::testing::Test {
 protected:
  // User values go into gDoor and the sysop and system names into gDrop, the two places the pages
  // read from.
  void SetUp() override {
    kit::ResetKit();
    gDoor.UserName = "Night Owl";
    gDoor.Location = "Springfield";
    gDoor.Baud = 2400;
    gDoor.Security = 10;
    gDoor.TimeLeft = 47;
    gDoor.Ansi = true;
    gDrop.SysopFullName = "Big Chief";
    gDrop.SystemName = "The Night Shift";
    gDoor.ChatReason = "help";
    gDoor.StatusTitle = "ORVEL Door v3.2";
    // The window ends at row 24, so row 25 lies outside it and belongs to the status line.
    PcWindow(1, 1, 80, 24);
  }
};

// resize both fills and cuts, so the result is 79 characters whatever the input.
std::string Pad(std::string s) {
  s.resize(79, ' ');
  return s;
}

TEST_F(StatusLineTest, PageTexts) {
  EXPECT_EQ(StatusPageText(1), Pad("Night Owl of Springfield at 2400 Bps\xB3Security: 10\xB3Time: 47 mins\xB3[ANSI]"));
  EXPECT_EQ(StatusPageText(2), Pad("Sysop Name : Big Chief\xB3Sysop of   : The Night Shift"));
  EXPECT_EQ(StatusPageText(3), Pad("Reason fo chat :help"));
  EXPECT_EQ(StatusPageText(4), Pad("ORVEL Door v3.2"));
  EXPECT_EQ(StatusPageText(5), Pad(""));
  EXPECT_EQ(StatusPageText(7), Pad(""));
  // Only the first 67 characters are compared here; the loop below still holds the page to 79.
  EXPECT_EQ(StatusPageText(8).substr(0, 67),
            " ALT:  (C)Chat  (J)Shell to dos  (H)Hangup           PgUp  Inc time");
  EXPECT_EQ(StatusPageText(9), Pad(" ALT:  F1-F9 Help Functions   F10 Blank Status       PgDwn Dec time "));
  EXPECT_EQ(StatusPageText(10), Pad(""));
  for (int p = 1; p <= 10; ++p) EXPECT_EQ(StatusPageText(p).size(), 79u) << p;
  EXPECT_NE(StatusPageText(6).find_first_not_of(' '), std::string::npos);
  // Negative numbers show as unsigned 16-bit values, so -1 becomes 65535 and -2 becomes 65534.
  // Without ANSI the last field is empty but its bar stays.
  gDoor.Ansi = false;
  gDoor.TimeLeft = -1;
  gDoor.Security = -2;
  EXPECT_EQ(StatusPageText(1),
            Pad("Night Owl of Springfield at 2400 Bps\xB3Security: 65534\xB3Time: 65535 mins\xB3"));
}

// Name, " of " and location take 35 + 4 + 25 = 64 characters and the speed brings it to 76, so the
// cut falls inside the security field and the ANSI mark is lost.
TEST_F(StatusLineTest, LongNamesAreCutAt79) {
  gDoor.UserName = std::string(35, 'n');
  gDoor.Location = std::string(25, 'l');
  std::string t = StatusPageText(1);
  EXPECT_EQ(t.size(), 79u);
  EXPECT_EQ(t.find("[ANSI]"), std::string::npos);
}

TEST_F(StatusLineTest, DrawsRow25InItsColours) {
  gDrop.ChatRequested = true;
  ShowStatusLine(1);
  // The mark covers columns 74 to 79, so the page text can be compared only up to column 73.
  EXPECT_EQ(kit::ScreenRow(25).substr(0, 73), StatusPageText(1).substr(0, 73));
  EXPECT_EQ(kit::ScreenRow(25).substr(73, 6), "(CHAT)");
  EXPECT_EQ(PcGetCell(1, 25).attr, 0x30);
  // 0xB0 is the bar's 0x30 with the top attribute bit set. Column 80 lies past the 79-character
  // text, yet it must have the bar's colour too.
  EXPECT_EQ(PcGetCell(74, 25).attr, 0xB0);
  EXPECT_EQ(PcGetCell(80, 25).attr, 0x30);
  EXPECT_EQ(gDoor.StatusPage, 1);
  ShowStatusLine(2);   // no mark on other pages
  EXPECT_EQ(kit::ScreenRow(25).find("(CHAT)"), std::string::npos);
  ShowStatusLine(10);
  EXPECT_EQ(kit::ScreenRow(25), std::string(80, ' '));
  EXPECT_EQ(PcGetCell(1, 25).attr, 0x00);
  // Drawing on row 25 must leave the window at rows 1 to 24, or later door text could run over the
  // status line.
  EXPECT_EQ(gScreen.winTop, 1);
  EXPECT_EQ(gScreen.winBottom, 24);
}

TEST_F(StatusLineTest, CursorAndColoursComeBack) {
  kit::Caller caller;
  // Foreground 14 on background 1 is attribute 0x1E locally and 1;33;44 for the caller.
  SetColor(14, 1);
  PcGotoXY(10, 6);
  // This empties what SetColor already sent, so the comparison below holds only the status line's
  // own output.
  caller.Sent();
  ShowStatusLine(1);
  EXPECT_EQ(PcWhereX(), 10);
  EXPECT_EQ(PcWhereY(), 6);
  EXPECT_EQ(gScreen.attr, 0x1E);
  // The caller gets the saved colours again and the cursor position; no status text.
  EXPECT_EQ(caller.Sent(), Esc("[1;33;44m") + Esc("[0m") + Esc("[1;33;44m") + Esc("[6;10H"));
}

TEST_F(StatusLineTest, WithoutAnsiTheLocalColourStays) {
  gDoor.Ansi = false;
  PcTextAttr(0x07);
  ShowStatusLine(3);
  EXPECT_EQ(gScreen.attr, 0x07);
  // A written character proves that the kept colour is really used, and landing in cell 1,1 shows
  // the cursor came back too.
  PcWrite("x");
  EXPECT_EQ(PcGetCell(1, 1).attr, 0x07);
}

}  // namespace
