// The chat's area rules, checked on the local PC screen and on the caller's
// terminal (the bytes sent over a socketpair, replayed in a small ANSI-BBS
// screen model).
#include "doorkit/chat.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "doorkit/callrecord.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"

namespace {

// A caller's ANSI-BBS terminal: 80x25 cells, deferred wrap, ESC[2J homes.
struct CallerScreen {
  std::vector<std::string> rows = std::vector<std::string>(25, std::string(80, ' '));
  int x = 1, y = 1;
  bool pendingWrap = false;

  void LineFeed() {
    if (y < 25) {
      ++y;
      return;
    }
    rows.erase(rows.begin());
    rows.push_back(std::string(80, ' '));
  }
  void Csi(const std::string& params, char final) {
    std::vector<int> p;
    int v = -1;
    for (char c : params) {
      if (c == ';') {
        p.push_back(v);
        v = -1;
      } else if (c >= '0' && c <= '9') {
        v = (v < 0 ? 0 : v * 10) + (c - '0');
      }
    }
    p.push_back(v);
    auto arg = [&](size_t i, int def) { return i < p.size() && p[i] >= 0 ? p[i] : def; };
    pendingWrap = false;
    switch (final) {
      case 'H':
      case 'f':
        y = std::clamp(arg(0, 1), 1, 25);
        x = std::clamp(arg(1, 1), 1, 80);
        break;
      case 'J':
        for (auto& r : rows) r.assign(80, ' ');
        x = y = 1;
        break;
      case 'K':
        for (int c = x; c <= 80; ++c) rows[y - 1][c - 1] = ' ';
        break;
      default:   // colours and anything else: no cell change
        break;
    }
  }
  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 27 && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
        if (j < bytes.size()) Csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j;
      } else if (c == '\r') {
        x = 1;
        pendingWrap = false;
      } else if (c == '\n') {
        LineFeed();
        pendingWrap = false;
      } else if (c == '\b') {
        if (x > 1) --x;
        pendingWrap = false;
      } else if (c >= 32) {
        if (pendingWrap) {
          x = 1;
          LineFeed();
          pendingWrap = false;
        }
        rows[y - 1][x - 1] = static_cast<char>(c);
        if (x == 80) pendingWrap = true;
        else ++x;
      }
    }
  }
  std::string Row(int r) const { return rows[r - 1]; }
};

std::string Pad(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

std::string LocalRow(int row) {
  std::string s;
  for (int col = 1; col <= 80; ++col) s.push_back(static_cast<char>(PcGetCell(col, row).ch));
  return s;
}

class ChatTest : public ::testing::Test {
 protected:
  int fds[2] = {-1, -1};
  std::string sent;          // every byte the caller received so far
  CallerScreen caller;

  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    LinkOpen(fds[0], fds[0]);
    PcReset();
    PcWindow(1, 1, 80, 24);
    gDoor = DoorState{};
    gDrop = DropInfo{};
    gDoor.Remote = true;
    gDoor.Ansi = true;
    gDoor.Baud = 2400;
    gDoor.SysopName = "Big Chief";
    gDrop.SysopFullName = "Big Chief";
    gDoor.UserName = "Night Owl";
    gDoor.TimeLeft = 30;
    gTerm.keys.clear();
  }
  void TearDown() override {
    LinkClose();
    close(fds[0]);
    close(fds[1]);
  }
  // Collects what reached the caller and replays it on the caller's screen.
  void Receive() {
    LinkFlush();
    char buf[4096];
    for (;;) {
      pollfd p{fds[1], POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;
      ssize_t n = read(fds[1], buf, sizeof buf);
      if (n <= 0) break;
      sent.append(buf, static_cast<size_t>(n));
      caller.Feed(std::string(buf, static_cast<size_t>(n)));
    }
  }
  void Type(ChatArea& a, const std::string& keys) {
    for (char c : keys) ChatAreaKey(a, static_cast<uint8_t>(c));
    Receive();
  }
  // Row `row` must read `text` on both sides.
  void ExpectRow(int row, const std::string& text) {
    EXPECT_EQ(LocalRow(row), Pad(text)) << "local row " << row;
    EXPECT_EQ(caller.Row(row), Pad(text)) << "caller row " << row;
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
  caller.rows[1][4] = '#';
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
  EXPECT_EQ(LocalRow(13), Pad("caller"));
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
  CallerScreen during;
  during.Feed(sent.substr(0, sent.rfind("\x1b[2J")));
  EXPECT_EQ(during.Row(1), Pad(" Big Chief"));
  EXPECT_EQ(during.Row(2), Pad("Sx"));
  EXPECT_NE(during.Row(3).find("Sysop has returned"), std::string::npos);
}

// The whole loop: one local key and one caller byte per pass. Ins does
// nothing and keeps the passes in step; PgUp adds a minute, F2 shows page 2,
// Alt-A switches the sysop away.
TEST_F(ChatTest, CallerEscDoesNothingAndSysopEscEnds) {
  const PcKey ins{0, kScanIns};
  const std::string fromCaller = "hi\x1byo!";
  ASSERT_EQ(write(fds[1], fromCaller.data(), fromCaller.size()), static_cast<ssize_t>(fromCaller.size()));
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
  EXPECT_EQ(LocalRow(25).substr(0, 24), "Sysop Name : Big Chief\xB3S");
  // The chat as the caller saw it before the end cleared the screen.
  size_t end = sent.rfind("\x1b[2J");
  ASSERT_NE(end, std::string::npos);
  CallerScreen during;
  during.Feed(sent.substr(0, end));
  EXPECT_EQ(during.Row(2), Pad("S"));
  EXPECT_EQ(during.Row(13), Pad("hiyo!"));   // the last byte came in the ESC's pass
  EXPECT_EQ(caller.Row(1), Pad("Chat mode ended."));
  EXPECT_EQ(LocalRow(1), Pad("Chat mode ended."));
  EXPECT_EQ(LocalRow(13), Pad(""));
  EXPECT_EQ(PcGetCell(1, 1).attr, 0x0E);
}

}  // namespace
