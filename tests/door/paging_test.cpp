// Paging the sysop: the paging hours, the reason, the refusals, the beeping
// wait and its three ends, with the caller on a socketpair and the clock fixed.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "config/config.h"
#include "door/paging.h"
#include "doorkit/callrecord.h"
#include "doorkit/kitfixture.h"
#include "platform/clock.h"
#include "platform/keydecoder.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"
#include "support/tempdir.h"

namespace {

// The date is the same for each case, so the time of day alone decides a result. With second left
// at 0, At(12, 0) gives the 12:00:00 stamp that the log checks below look for.
LocalDateTime At(int hour, int minute, int second = 0) {
  LocalDateTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 1;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// Both ends of the window count as inside, to the minute: with 8:00-22:30, 8:00:00 and 22:30:59
// are allowed, while 7:59:59 and 22:31:00 are not.
struct HoursCase {
  int startH, startM, endH, endM;
  int hour, minute, second;
  bool allowed;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HoursCase. A failed case is then named by its times instead of by a dump of its bytes.
void PrintTo(const HoursCase& c, std::ostream* os) {
  *os << c.startH << ":" << c.startM << "-" << c.endH << ":" << c.endM << " at " << c.hour << ":" << c.minute << ":"
      << c.second;
}

class PagingHoursTest : public ::testing::TestWithParam<HoursCase> {
 protected:
  // The fixed clock is global and would otherwise stay in force for the tests that run after this
  // one.
  void TearDown() override { ClockUseReal(); }
};

TEST_P(PagingHoursTest, Window) {
  const HoursCase& c = GetParam();
  // The defaults bring paging hours of their own, so they must be set before the four fields of
  // the case, not after.
  SetDefaults();
  gConfig.PageStartHour = static_cast<uint8_t>(c.startH);
  gConfig.PageStartMinute = static_cast<uint8_t>(c.startM);
  gConfig.PageEndHour = static_cast<uint8_t>(c.endH);
  gConfig.PageEndMinute = static_cast<uint8_t>(c.endM);
  ClockSetFixed(At(c.hour, c.minute, c.second), false);
  EXPECT_EQ(InPagingHours(), c.allowed) << c.hour << ":" << c.minute << ":" << c.second;
}

INSTANTIATE_TEST_SUITE_P(
    Paging, PagingHoursTest,
    ::testing::Values(HoursCase{8, 0, 22, 30, 22, 30, 59, true},   // seconds are ignored
                      HoursCase{8, 0, 22, 30, 22, 31, 0, false},
                      HoursCase{8, 0, 22, 30, 7, 59, 59, false},
                      HoursCase{8, 0, 22, 30, 8, 0, 0, true},
                      HoursCase{22, 0, 2, 0, 23, 0, 0, false},      // no wrap past midnight
                      HoursCase{22, 0, 2, 0, 1, 0, 0, false},
                      HoursCase{22, 0, 2, 0, 22, 0, 0, false},
                      HoursCase{0, 0, 23, 59, 23, 59, 59, true},    // the defaults: all day
                      HoursCase{0, 0, 23, 59, 0, 0, 0, true},
                      HoursCase{18, 0, 24, 0, 23, 59, 0, true}));   // end hour 24 is midnight

// Colour and cursor sequences taken out, so the texts can be compared.
std::string Plain(const std::string& s) { return std::regex_replace(s, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), ""); }

// PageSysop runs to its end inside Page(), so a test queues every key first: the caller's with
// CallerTypes, the sysop's with TermPushKey. Then it checks three traces: the text sent, the log
// file and the globals.
class PageSysopTest : public kit::CallerTest {
 protected:
  TempDir dir;

  void SetUp() override {
    kit::CallerTest::SetUp();
    SetDefaults();
    gConfig.LogFile.Set(dir.File("orvel.log"));
    gDoor.SysopName = "Big Chief";
    gDoor.UserName = "Night Owl";
    gDoor.TimeLeft = 30;
    // TermToggleAway flips the state and cannot set it, hence the test first. A sysop left away
    // would turn each page into a refusal.
    if (TermScrollLock()) TermToggleAway();
    ClockSetFixed(At(12, 0), true);
  }
  void TearDown() override {
    // A test may end with the sysop away; this state is global too and has to be put back.
    if (TermScrollLock()) TermToggleAway();
    kit::CallerTest::TearDown();
  }
  std::string Log() {
    std::string s;
    ReadTextFile(dir.File("orvel.log"), s);
    return s;
  }
  // Runs the dialog and returns the plain text the caller saw.
  std::string Page(unsigned duration) {
    PageSysop(duration);
    // Collects into sent what the link has received. A test that pages twice must clear sent in
    // between, or the first page's text could satisfy the second check.
    Receive();
    return Plain(sent);
  }
};

constexpr const char* kRequest = "12:00:00 >  User want to chat with sysop\r\n";

TEST_F(PageSysopTest, EmptyReasonIsRefusedAndNotLogged) {
  // The first Enter ends the empty reason, the second answers the "Press [ENTER]" prompt.
  CallerTypes("\r\r");
  std::string seen = Page(5);
  EXPECT_NE(seen.find("Reason for Chat :" + std::string(40, '\xB0')), std::string::npos);
  EXPECT_NE(seen.find("Reason to short for me to answer!!" + std::string(29, ' ') +
                      "\r\nPress [ENTER] to continue\r\n"),
            std::string::npos);
  EXPECT_EQ(seen.find("Paging"), std::string::npos);
  // The reason is checked before the request is recorded, so a refusal here leaves neither the
  // flag nor a log line. The away refusal further down leaves both.
  EXPECT_FALSE(gDrop.ChatRequested);
  EXPECT_EQ(Log(), "");
}

TEST_F(PageSysopTest, DurationThreeGivesThreeDotsAndReturns) {
  CallerTypes("I need help\r");
  // Measured with MonotonicMs because the wall clock is held at noon. Three passes of a second
  // make 3000 ms, and the check allows 100 ms less.
  int64_t t0 = MonotonicMs();
  std::string seen = Page(3);
  int64_t took = MonotonicMs() - t0;
  EXPECT_GE(took, 2900);   // one two-tone beep of a second per pass
  // The text starts with two dots and gains one per pass: duration 3 gives 2 + 3 = 5. Since find
  // also matches the start of a longer row of dots, the next check, with one dot more, is what
  // makes the count exact.
  EXPECT_NE(seen.find("Paging the Sysop.....") , std::string::npos);
  EXPECT_EQ(seen.find("Paging the Sysop......"), std::string::npos);
  EXPECT_EQ(seen.find("Press C to Chat"), std::string::npos);   // the hint is the sysop's only
  EXPECT_EQ(kit::ScreenRow(10).substr(0, 31), "  Press C to Chat or A to Abort");
  // Column 3 is the P of the hint, after two leading spaces; attribute 12 is light red on black.
  EXPECT_EQ(PcGetCell(3, 10).attr, 12);
  EXPECT_EQ(gDoor.ChatReason, "I need help");
  EXPECT_TRUE(gDrop.ChatRequested);
  // substr counts from 0, so this is columns 74 to 79 of the bottom row.
  EXPECT_EQ(kit::ScreenRow(25).substr(73, 6), "(CHAT)");
  std::string log = Log();
  EXPECT_NE(log.find(kRequest), std::string::npos);
  EXPECT_NE(log.find("12:00:00 >  Reason:I need help\r\n"), std::string::npos);
  EXPECT_EQ(log.find("Aborts"), std::string::npos);
}

TEST_F(PageSysopTest, DurationZeroMakesOnePass) {
  // One character is enough for a reason. Zero still gives one pass, so 2 + 1 = 3 dots.
  CallerTypes("x\r");
  std::string seen = Page(0);
  EXPECT_NE(seen.find("Paging the Sysop..."), std::string::npos);
  EXPECT_EQ(seen.find("Paging the Sysop...."), std::string::npos);
}

TEST_F(PageSysopTest, ReasonStopsAtFortyCharacters) {
  // The surplus letters are neither stored nor echoed, yet the Enter after them still ends the
  // entry.
  CallerTypes(std::string(40, 'r') + "toolong\r");
  std::string seen = Page(0);
  EXPECT_EQ(gDoor.ChatReason, std::string(40, 'r'));
  EXPECT_EQ(seen.find("toolong"), std::string::npos);
  EXPECT_NE(Log().find(">  Reason:" + std::string(40, 'r') + "\r\n"), std::string::npos);
}

TEST_F(PageSysopTest, CallerSpaceAbortsAfterThePass) {
  // The space is waiting before the first beep, but that pass is completed before the key ends the
  // page: three dots. The 60 is just an upper bound that the abort cuts short.
  CallerTypes("x\r ");
  std::string seen = Page(60);
  EXPECT_NE(seen.find("Paging the Sysop..."), std::string::npos);
  EXPECT_EQ(seen.find("Paging the Sysop...."), std::string::npos);
  EXPECT_NE(Log().find(">  User Aborts chat-request\r\n"), std::string::npos);
}

TEST_F(PageSysopTest, OtherCallerKeysAreDropped) {
  // One key is taken per pass: q uses up the first, the space ends the second, which gives 2 + 2 =
  // 4 dots.
  CallerTypes("x\rq ");
  std::string seen = Page(60);
  EXPECT_NE(seen.find("Paging the Sysop...."), std::string::npos);
  EXPECT_EQ(seen.find("Paging the Sysop....."), std::string::npos);
  EXPECT_NE(Log().find("User Aborts chat-request"), std::string::npos);
}

TEST_F(PageSysopTest, SysopAbortsWithA) {
  CallerTypes("x\r");
  TermPushKey(PcKey{'a', 0x1E});
  std::string seen = Page(60);
  EXPECT_EQ(seen.find("Paging the Sysop...."), std::string::npos);
  std::string log = Log();
  EXPECT_NE(log.find(">  Sysop Aborts chat-request\r\n"), std::string::npos);
  EXPECT_EQ(log.find("Chats"), std::string::npos);
}

// Alt-A, the stand-in for Scroll Lock, switches the sysop away during the
// beeping too: this page goes on, the next one is refused.
TEST_F(PageSysopTest, AwaySwitchDuringTheBeepsCountsForTheNextPage) {
  CallerTypes("x\r");
  // The scan code is the same as for 'a' in the test above; the zero character marks the extended
  // key, so it must not be read as the sysop's abort.
  TermPushKey(PcKey{0, 0x1E});
  std::string seen = Page(2);
  EXPECT_NE(seen.find("Paging the Sysop.."), std::string::npos);
  EXPECT_TRUE(TermScrollLock());
  EXPECT_TRUE(gTerm.keys.empty());
  sent.clear();
  // The second Enter is for the prompt after the refusal.
  CallerTypes("y\r\r");
  seen = Page(2);
  EXPECT_NE(seen.find("Sysop is currently not available"), std::string::npos);
}

TEST_F(PageSysopTest, SysopChatsWithC) {
  CallerTypes("x\r");
  TermPushKey(PcKey{'C', 0x2E});
  // Esc ends the chat that C opens. It has to be queued now, because Page() does not return before
  // the chat is over.
  TermPushKey(PcKey{27, 0x01});
  std::string seen = Page(60);
  EXPECT_NE(seen.find(" Big Chief"), std::string::npos);
  EXPECT_NE(seen.find("Chat mode ended."), std::string::npos);
  std::string log = Log();
  size_t chats = log.find(">  Sysop Chats with user\r\n");
  size_t ended = log.find(">  Sysop Ended Chat\r\n");
  // npos is the largest size_t, so a missing entry would pass the "less than" checks below; these
  // two lines rule that out first.
  EXPECT_NE(chats, std::string::npos);
  EXPECT_NE(ended, std::string::npos);
  EXPECT_LT(log.find(kRequest), chats);
  EXPECT_LT(chats, ended);
}

TEST_F(PageSysopTest, SysopAwayRefusesAfterTheReasonAndLogs) {
  TermToggleAway();
  // Without the away state the page would go on to beep for up to a minute, so the test stops here
  // if the toggle failed.
  ASSERT_TRUE(TermScrollLock());
  CallerTypes("are you there\r\r");
  std::string seen = Page(60);
  EXPECT_NE(seen.find("Sysop is currently not available\r\nPress [ENTER] to continue\r\n"), std::string::npos);
  EXPECT_EQ(seen.find("Paging"), std::string::npos);
  // The request and its reason are recorded before the sysop's absence is looked at, so the sysop
  // can still see who asked.
  EXPECT_TRUE(gDrop.ChatRequested);
  std::string log = Log();
  EXPECT_NE(log.find(kRequest), std::string::npos);
  EXPECT_NE(log.find(">  Reason:are you there\r\n"), std::string::npos);
}

}  // namespace
