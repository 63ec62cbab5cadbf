// The ends of a call: the minute count on a fixed clock, the time-limit exit,
// carrier loss in the middle of a screen, and hang-up.
#include "doorkit/callend.h"

#include <signal.h>

#include <string>

#include "doorkit/keys.h"
#include "kitfixture.h"
#include "platform/exit.h"

namespace {

// Each test starts from a reset kit with ANSI on, status page 1 and the full window. Code that
// ends the process runs in a child, through kit::ExitCodeOf or a plain fork, and is judged by its
// exit code: 0 for a call that ended, 99 when the body ran through to its end.
class CallEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::ResetKit();
    gDoor.Ansi = true;
    gDoor.StatusPage = 1;
    PcWindow(1, 1, 80, 24);
  }
  // The fixed clock is global, so it has to be given back or later tests would run on it.
  void TearDown() override { ClockUseReal(); }
};

LocalDateTime At(int h, int m, int s, int hs = 0) {
  LocalDateTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 1;
  t.hour = h;
  t.minute = m;
  t.second = s;
  t.hundredths = hs;
  return t;
}

void CheckAt(const LocalDateTime& t) {
  ClockSetFixed(t, false);
  CheckTimeLimit();
}

TEST_F(CallEndTest, CountsEveryMinuteBoundaryOnce) {
  gDoor.TimeLeft = 30;
  ClockSetFixed(At(12, 0, 30), false);
  // The clock must be set first: the count starts from the minute it shows, here 12:00.
  StartTimeCount();
  // Nearly 30 seconds have passed but no minute boundary, so nothing is taken off; one hundredth
  // later the first minute goes.
  CheckAt(At(12, 0, 59, 99));
  EXPECT_EQ(gDoor.TimeLeft, 30);
  CheckAt(At(12, 1, 0, 0));
  CheckAt(At(12, 1, 0, 0));   // two checks in the same minute count once
  CheckAt(At(12, 1, 40));
  EXPECT_EQ(gDoor.TimeLeft, 29);
  // From 12:01 to 12:04 three boundaries were crossed, so 29 becomes 26.
  CheckAt(At(12, 4, 17));     // minutes no check saw are counted too
  EXPECT_EQ(gDoor.TimeLeft, 26);
  EXPECT_NE(kit::ScreenRow(25).find("Time: 26 mins"), std::string::npos);
  gDoor.StatusPage = 2;
  CheckAt(At(12, 5, 1));
  EXPECT_EQ(gDoor.TimeLeft, 25);
  EXPECT_NE(kit::ScreenRow(25).find("Time: 26 mins"), std::string::npos);   // other pages are not redrawn
  // A large value survives the long jump: 12:05 to 23:59 takes 714 minutes and leaves 1286.
  gDoor.TimeLeft = 2000;
  CheckAt(At(23, 59, 59));
  EXPECT_EQ(gDoor.TimeLeft, 2000 - (23 * 60 + 59 - (12 * 60 + 5)));
  LocalDateTime next = At(0, 0, 5);
  // The day moves too; with the old date the clock would have gone backwards instead of one minute
  // on.
  next.day = 2;
  CheckAt(next);              // over midnight: one minute more
  EXPECT_EQ(gDoor.TimeLeft, 2000 - (23 * 60 + 59 - (12 * 60 + 5)) - 1);
}

// A count that starts below zero does not end the call: two boundaries turn -1 into -3 and the
// check returns.
TEST_F(CallEndTest, NegativeStartKeepsCounting) {
  gDoor.TimeLeft = -1;
  ClockSetFixed(At(12, 0, 30), false);
  StartTimeCount();
  CheckAt(At(12, 2, 0));
  EXPECT_EQ(gDoor.TimeLeft, -3);
}

TEST_F(CallEndTest, TimeLimitEndsWithZero) {
  struct Case {
    int16_t start;
    // The cases cover a limit already at zero, one reached exactly, and one overshot by three
    // minutes.
    int minutes;   // minutes passed before the check
  } cases[] = {{0, 0}, {1, 1}, {2, 5}};
  // The three calls run side by side: each ends after its two-second pause.
  kit::Caller callers[3];
  pid_t pids[3];
  for (int i = 0; i < 3; ++i) {
    // Buffered stdio output would otherwise be copied into the child and could be printed twice.
    fflush(nullptr);
    pids[i] = fork();
    if (pids[i] == 0) {
      // Each child writes to its own caller, so the parent can tell the three outputs apart.
      LinkOpen(callers[i].door, callers[i].door);
      gDoor.TimeLeft = cases[i].start;
      ClockSetFixed(At(12, 0, 30), false);
      StartTimeCount();
      CheckAt(At(12, cases[i].minutes, 30));
      // Reached only if the check returned, which the parent then sees as a failure.
      _exit(99);
    }
  }
  for (int i = 0; i < 3; ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cases[i].start;
    std::string sent = callers[i].Sent();
    EXPECT_NE(sent.find("\x1b[1;31;40mTime Limit exceeded, Please call back tommorrow\r\n"), std::string::npos)
        << cases[i].start;
  }
}

TEST_F(CallEndTest, TimeLeftAboveZeroGoesOn) {
  EXPECT_EQ(kit::ExitCodeOf([] {
              gDoor.TimeLeft = 2;
              ClockSetFixed(At(12, 0, 30), false);
              StartTimeCount();
              CheckAt(At(12, 1, 30));
            }),
            99);
}

TEST_F(CallEndTest, CarrierLostInTheMiddleOfAScreen) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int code = kit::ExitCodeOf([&] {
    close(fds[0]);
    kit::Caller caller;
    caller.HangUp();
    // This is 1.4 million bytes; the exit has to come from inside one of these writes.
    for (int i = 0; i < 100000; ++i) WriteStr("a long screen ");
    ssize_t r = write(fds[1], "not ended", 9);
    (void)r;
  });
  // The parent's own write end must be closed, or the read below would block instead of reporting
  // end of file.
  close(fds[1]);
  char buf[16];
  EXPECT_EQ(read(fds[0], buf, sizeof buf), 0);
  close(fds[0]);
  EXPECT_EQ(code, 0);
}

TEST_F(CallEndTest, CarrierLostShowsItsLineLocally) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int code = kit::ExitCodeOf([&] {
    close(fds[0]);
    // Static, so that the hook can use it without a capture.
    static int out;
    out = fds[1];
    // The hook runs while the process is ending and reports row 1 as the exit left it: 80
    // characters, then the attribute as a decimal number.
    AddExitHook([] {
      std::string row = kit::ScreenRow(1) + std::to_string(PcGetCell(1, 1).attr);
      ssize_t r = write(out, row.data(), row.size());
      (void)r;
    });
    kit::Caller caller;
    WriteStr("text");
    caller.HangUp();
    KeyAvailable();
    WaitForKeyEvent(100);
    WriteStr("more");
    FlushOutput();
    WriteStr("more");
  });
  close(fds[1]);
  char buf[256];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(code, 0);
  ASSERT_GT(n, 0);
  std::string got(buf, static_cast<size_t>(n));
  EXPECT_EQ(got.substr(0, 28), "!!!!  Carrier lost  !!!!    ");
  EXPECT_EQ(got.substr(80), "12");
}

TEST_F(CallEndTest, HangUpSignalEndsAWait) {
  auto t0 = MonotonicMs();
  int code = kit::ExitCodeOf([] {
    kit::Caller caller;
    raise(SIGHUP);
    // The signal is already raised, so a wait that ignored it would take the full five seconds and
    // miss the limit below.
    WaitSeconds(5);
    WriteStr("x");
  });
  EXPECT_EQ(code, 0);
  EXPECT_LT(MonotonicMs() - t0, 2000);
}

TEST_F(CallEndTest, HangUpLocalEndsAtOnce) {
  auto t0 = MonotonicMs();
  EXPECT_EQ(kit::ExitCodeOf([] { HangUp(); }), 0);
  EXPECT_LT(MonotonicMs() - t0, 1000);
}

TEST_F(CallEndTest, HangUpRemoteDropsTheLine) {
  kit::Caller caller;
  auto t0 = MonotonicMs();
  EXPECT_EQ(kit::ExitCodeOf([] {
              WriteStr("bye");
              HangUp();
            }),
            0);
  // The line went down at once, so the modem strings end in the carrier-lost exit.
  EXPECT_LT(MonotonicMs() - t0, 2000);
  std::string sent = caller.Sent();
  // Text written just before the hang-up must still reach the caller.
  EXPECT_EQ(sent.substr(0, 3), "bye");
  EXPECT_EQ(sent.find("+++"), std::string::npos);
}

}  // namespace
