// The chat's area rules, checked on the local PC screen and on the caller's
// terminal (the bytes sent over a socketpair, replayed in the models of both
// terminal families).
#include "doorkit/chat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "doorkit/callrecord.h"
#include "doorkit/kitfixture.h"
#include "platform/keydecoder.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"
#include "support/termmodel.h"

namespace {

std::string Pad(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

class ChatTest : public kit::CallerTest {
 protected:
  CallerScreens caller;      // what the caller's terminal shows, in both families

  void SetUp() override {
    kit::CallerTest::SetUp();
    gDoor.SysopName = "Big Chief";
    gDrop.SysopFullName = "Big Chief";
    gDoor.UserName = "Night Owl";
    gDoor.TimeLeft = 30;
  }
  // Collects what reached the caller and replays it on the caller's screen.
  void Receive() { CallerScreensFeed(caller, kit::CallerTest::Receive()); }
  void Type(ChatArea& a, const std::string& keys) {
    for (char c : keys) ChatAreaKey(a, static_cast<uint8_t>(c));
    Receive();
  }
  // Row `row` must read `text` on both sides.
  void ExpectRow(int row, const std::string& text) {
    EXPECT_EQ(kit::ScreenRow(row), Pad(text)) << "local row " << row;
    EXPECT_EQ(CallerScreensRow(caller, row), Pad(text)) << "caller row " << row;
  }
};

const std::string kHelpBar = "Press Ctrl + R to re-draw screen and Ctrl + W to clear your screen";

TEST_F(ChatTest, StartDrawsTheThreeBarsOnBothSides) {
  ChatStart();
  Receive();
  ExpectRow(1, " Big Chief");
  ExpectRow(12, " Night Owl");
  ExpectRow(23, kHelpBar);
  for (int row = 2; row <= 22; ++row)
    if (row != 12) ExpectRow(row, "");
  EXPECT_EQ(PcGetCell(1, 1).attr, 0x1F);
  EXPECT_EQ(PcGetCell(80, 12).attr, 0x1F);    // the bar runs across the whole row
  EXPECT_EQ(PcGetCell(1, 23).attr, 0x1E);
  EXPECT_EQ(gChat.Sysop.Cur, 2);
  EXPECT_EQ(gChat.Caller.Cur, 13);
}

TEST_F(ChatTest, AreasKeepTheirColoursAndCursors) {
  ChatStart();
  Type(gChat.Sysop, "hi");
  Type(gChat.Caller, "yo");
  Type(gChat.Sysop, "!");
  ExpectRow(2, "hi!");
  ExpectRow(13, "yo");
  EXPECT_EQ(PcGetCell(1, 2).attr, 0x0E);
  EXPECT_EQ(PcGetCell(3, 2).attr, 0x0E);
  EXPECT_EQ(PcGetCell(1, 13).attr, 0x03);
}

TEST_F(ChatTest, LongWordOnTheLastRowScrollsKeepingFiveLines) {
  ChatStart();
  for (int row = 2; row <= 10; ++row) Type(gChat.Sysop, "row" + std::to_string(row) + "\r");
  const std::string word(80, 'x');
  Type(gChat.Sysop, word);
  EXPECT_EQ(gChat.Sysop.Cur, 7);
  for (int row = 2; row <= 5; ++row) ExpectRow(row, "row" + std::to_string(row + 5));
  ExpectRow(6, word);                       // no word moved
  for (int row = 7; row <= 11; ++row) ExpectRow(row, "");
  Type(gChat.Sysop, "y");
  ExpectRow(7, "y");
  ExpectRow(12, " Night Owl");
}

TEST_F(ChatTest, WordCrossingColumn80MovesToTheNextRow) {
  ChatStart();
  const std::string lead(69, '.');
  Type(gChat.Caller, lead + " hello world");
  ExpectRow(13, lead + " hello");
  ExpectRow(14, "world");
  EXPECT_EQ(gChat.Caller.Lines[0], lead + " hello");
  EXPECT_EQ(gChat.Caller.Lines[1], "world");
  EXPECT_EQ(gChat.Caller.Cur, 14);
}

TEST_F(ChatTest, SpaceFillingTheLineMovesNoWord) {
  ChatStart();
  const std::string line = std::string(79, 'a') + " ";
  Type(gChat.Caller, line + "b");
  ExpectRow(13, line);
  ExpectRow(14, "b");
}

struct BsCase {
  const char* name;
  std::string keys;
  int cur;
  std::string row13, row14;
};

class ChatBackSpaceTest : public ChatTest, public ::testing::WithParamInterface<BsCase> {};
void PrintTo(const BsCase& c, std::ostream* os) { *os << c.name; }

TEST_P(ChatBackSpaceTest, Rules) {
  const BsCase& c = GetParam();
  ChatStart();
  Type(gChat.Caller, c.keys);
  EXPECT_EQ(gChat.Caller.Cur, c.cur);
  ExpectRow(13, c.row13);
  ExpectRow(14, c.row14);
  Type(gChat.Caller, "z");                  // typing goes on where the cursor line is
  EXPECT_EQ(gChat.Caller.Lines[c.cur - 13].back(), 'z');
}

const std::string k80(80, 'q');

INSTANTIATE_TEST_SUITE_P(
    Chat, ChatBackSpaceTest,
    ::testing::Values(
        BsCase{"EmptyFirstRowDoesNothing", "\b", 13, "", ""},
        BsCase{"RemovesLastCharacter", "abc\b", 13, "ab", ""},
        BsCase{"EmptyRowJoinsBack", "abc\r\b", 13, "ab", ""},
        BsCase{"JoinsBackToAFullLine", k80 + "\b", 13, k80.substr(0, 79), ""},
        BsCase{"TwoEmptyRowsMoveUpOnly", "ab\r\r\b", 14, "ab", ""},
        BsCase{"ThenJoinsBackAgain", "ab\r\r\b\b", 13, "a", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatTest, CallerCtrlWClearsTheCallerRowsOnly) {
  ChatStart();
  Type(gChat.Sysop, "sysop text\rmore");
  Type(gChat.Caller, "one\rtwo\rthree");
  Type(gChat.Caller, "\x17");
  for (int row = 13; row <= 22; ++row) ExpectRow(row, "");
  ExpectRow(2, "sysop text");
  ExpectRow(3, "more");
  ExpectRow(12, " Night Owl");
  ExpectRow(23, kHelpBar);
  EXPECT_EQ(gChat.Caller.Cur, 13);
  Type(gChat.Caller, "again");
  ExpectRow(13, "again");
}

TEST_F(ChatTest, CallerCtrlRRedrawsBothSides) {
  ChatStart();
  Type(gChat.Sysop, "hello caller");
  Type(gChat.Caller, k80 + "next");
  PcPutCell(5, 2, '#', 7);                  // spoil both screens
  for (TermModel* t : {&caller.vt100, &caller.bbs}) t->cells[1 * 80 + 4].ch = '#';
  Type(gChat.Caller, "\x12");
  ExpectRow(1, " Big Chief");
  ExpectRow(2, "hello caller");
  ExpectRow(13, k80);                       // a full line does not push the next row down
  ExpectRow(14, "next");
  ExpectRow(23, kHelpBar);
  Type(gChat.Caller, "!");
  ExpectRow(14, "next!");
}

// The caller's redraw: after the bars the cursor goes to row 2 before the
// sysop's colour is set; the caller's colour is set before the move to row 13.
TEST_F(ChatTest, CallerCtrlRSendsMovesAndColoursInOrder) {
  ChatStart();
  Type(gChat.Sysop, "up");
  Type(gChat.Caller, "down\x12");
  std::string redraw = sent.substr(sent.rfind("\x1b[2J"));
  size_t bar = redraw.find(kHelpBar);
  ASSERT_NE(bar, std::string::npos);
  std::string afterBar = redraw.substr(bar + kHelpBar.size());
  ASSERT_EQ(afterBar.substr(0, 6), "\x1b[2;1H");
  size_t up = afterBar.find("up");
  std::string sysopColour = afterBar.substr(6, up - 6);
  EXPECT_NE(sysopColour.find("33"), std::string::npos) << sysopColour;   // yellow
  EXPECT_EQ(sysopColour.find('H'), std::string::npos) << sysopColour;
  size_t row13 = afterBar.find("\x1b[13;1H");
  ASSERT_NE(row13, std::string::npos);
  std::string callerColour = afterBar.substr(up + 2, row13 - up - 2);
  EXPECT_NE(callerColour.find("36"), std::string::npos) << callerColour;  // cyan
  EXPECT_EQ(callerColour.find('H'), std::string::npos) << callerColour;
  EXPECT_EQ(afterBar.substr(row13 + 7, 4), "down");
}

TEST_F(ChatTest, SysopCtrlRRedrawsTheLocalScreenOnly) {
  ChatStart();
  Type(gChat.Caller, "caller");
  Type(gChat.Sysop, "sysop");
  PcPutCell(1, 13, '#', 7);
  size_t before = sent.size();
  Type(gChat.Sysop, "\x12");
  EXPECT_EQ(kit::ScreenRow(13), Pad("caller"));
  EXPECT_EQ(sent.find("\x1b[2J", before), std::string::npos);
  Type(gChat.Sysop, "!");
  ExpectRow(2, "sysop!");
  EXPECT_EQ(PcGetCell(6, 2).attr, 0x0E);
  Type(gChat.Caller, "?");
  ExpectRow(13, "caller?");
  EXPECT_EQ(PcGetCell(7, 13).attr, 0x03);
}

// Alt-J runs the shell and comes back to the chat: nothing is redrawn, the
// caller's screen keeps the chat and the sysop's next key goes on in his line.
TEST_F(ChatTest, ShellFromTheChatReturnsWithoutARedraw) {
  const char* old = std::getenv("COMSPEC");
  std::string saved = old ? old : "";
  ASSERT_EQ(setenv("COMSPEC", "/bin/true", 1), 0);
  for (PcKey k : {PcKey{'S', 0x1F}, PcKey{0, 0x24}, PcKey{'x', 0x2D}, PcKey{27, 0x01}}) TermPushKey(k);
  SysopChat(true);
  Receive();
  if (old) setenv("COMSPEC", saved.c_str(), 1);
  else unsetenv("COMSPEC");
  size_t clears = 0;
  for (size_t at = sent.find("\x1b[2J"); at != std::string::npos; at = sent.find("\x1b[2J", at + 1)) ++clears;
  EXPECT_EQ(clears, 2u);   // the chat's start and its end only
  CallerScreens during;
  CallerScreensFeed(during, sent.substr(0, sent.rfind("\x1b[2J")));
  EXPECT_EQ(CallerScreensRow(during, 1), Pad(" Big Chief"));
  EXPECT_EQ(CallerScreensRow(during, 2), Pad("Sx"));
  EXPECT_NE(CallerScreensRow(during, 3).find("Sysop has returned"), std::string::npos);
}

// The hot keys the door acts on elsewhere but the chat does not: Alt-C
// starts no second chat and the cursor keys move nothing; PgDn still takes a
// minute.
TEST_F(ChatTest, ChatIgnoresTheChatKeyAndTheCursorKeys) {
  for (PcKey k : {PcKey{0, kScanAltC}, PcKey{0, kScanUp}, PcKey{0, kScanEnd}, PcKey{0, kScanPgDn}, PcKey{27, 0x01}})
    TermPushKey(k);
  gDoor.ExtKey = 0;
  SysopChat(true);
  Receive();
  EXPECT_TRUE(gTerm.keys.empty());
  EXPECT_EQ(gDoor.ExtKey, 0);
  EXPECT_EQ(gDoor.TimeLeft, 29);
  size_t starts = 0;
  for (size_t at = sent.find("SysOp entering chat mode"); at != std::string::npos;
       at = sent.find("SysOp entering chat mode", at + 1))
    ++starts;
  EXPECT_EQ(starts, 1u);
  EXPECT_EQ(CallerScreensRow(caller, 1), Pad("Chat mode ended."));
}

// The whole loop: one local key and one caller byte per pass. Ins does
// nothing and keeps the passes in step; PgUp adds a minute, F2 shows page 2,
// Alt-A switches the sysop away.
TEST_F(ChatTest, CallerEscDoesNothingAndSysopEscEnds) {
  const PcKey ins{0, kScanIns};
  const std::string fromCaller = "hi\x1byo!";
  CallerTypes(fromCaller);
  const PcKey altA{0, 0x1E};   // the sysop-away switch
  if (TermScrollLock()) TermToggleAway();
  for (PcKey k : {PcKey{'S', 0x1F}, ins, PcKey{0, kScanPgUp}, PcKey{0, kScanF1 + 1}, altA, PcKey{27, 0x01}})
    TermPushKey(k);
  SysopChat(true);
  Receive();
  EXPECT_TRUE(gTerm.keys.empty());
  EXPECT_TRUE(TermScrollLock());
  TermToggleAway();
  EXPECT_EQ(gDoor.TimeLeft, 31);
  EXPECT_EQ(gDoor.StatusPage, 2);
  EXPECT_EQ(kit::ScreenRow(25).substr(0, 24), "Sysop Name : Big Chief\xB3S");
  // The chat as the caller saw it before the end cleared the screen.
  size_t end = sent.rfind("\x1b[2J");
  ASSERT_NE(end, std::string::npos);
  CallerScreens during;
  CallerScreensFeed(during, sent.substr(0, end));
  EXPECT_EQ(CallerScreensRow(during, 2), Pad("S"));
  EXPECT_EQ(CallerScreensRow(during, 13), Pad("hiyo!"));   // the last byte came in the ESC's pass
  EXPECT_EQ(CallerScreensRow(caller, 1), Pad("Chat mode ended."));
  EXPECT_EQ(kit::ScreenRow(1), Pad("Chat mode ended."));
  EXPECT_EQ(kit::ScreenRow(13), Pad(""));
  EXPECT_EQ(PcGetCell(1, 1).attr, 0x0E);
}

}  // namespace
