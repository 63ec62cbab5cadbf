// A caller whose client stops reading (a full window, a half-open
// connection): the door's output cannot go out, yet the time limit and the
// sysop's Alt-H still end the call.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>


#include <chrono>
#include <fstream>
#include <string>

#include "door/menu.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"

namespace {

constexpr int kWait = 10000;
constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

struct StallCase {
  const char* name;
  const char* startAt;    // the door's clock (TZ=UTC)
  bool altH;              // the sysop hangs up; else the last minute runs out
};

struct StallTest : ::testing::TestWithParam<StallCase> {
  DoorNode node;
  PtyProcess door;

  // Reads only the sysop's side until the door ends or `ms` pass: the caller
  // side stays unread. True when the door ended.
  bool WaitEndSysopOnly(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(door.pid, &status, WNOHANG) == door.pid) {
        door.exited = true;
        door.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        door.termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return true;
      }
      pollfd p{door.sysopFd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        if (read(door.sysopFd, buf, sizeof buf) <= 0) usleep(20000);
      }
    }
    return false;
  }
};

TEST_P(StallTest, CallerWhoStopsReadingIsStillEnded) {
  const StallCase& c = GetParam();
  if (access(kFakeTime, R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed";
  ASSERT_TRUE(node.Ready());
  ASSERT_TRUE(node.WriteConfig());
  ASSERT_TRUE(node.WriteDorinfo(true, 1, 1));
  ASSERT_TRUE(node.WriteMessage("THE-CURRENT-MESSAGE"));
  PtyOptions o;
  o.control = kCtlSysop;
  o.cwd = node.nodeDir;
  o.env = {"TZ=UTC", "LD_PRELOAD=" + std::string(kFakeTime), std::string("FAKETIME=") + c.startAt,
           "ASAN_OPTIONS=verify_asan_link_order=0"};
  ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
  ASSERT_TRUE(PtyReadUntil(door, BuiltInMenu(), kWait));
  // Every ENTER repaints the menu: far more than the pty holds, never read.
  ASSERT_TRUE(PtyWrite(door, std::string(300, '\r')));
  auto start = std::chrono::steady_clock::now();
  if (c.altH) {
    ASSERT_FALSE(WaitEndSysopOnly(1500)) << "the door is stuck on its output";
    ASSERT_TRUE(PtySysopWrite(door, "\x1bh"));
  }
  ASSERT_TRUE(WaitEndSysopOnly(kWait)) << "the call ends although the caller reads nothing";
  EXPECT_EQ(door.exitCode, 0) << door.termSignal;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kWait));
}

INSTANTIATE_TEST_SUITE_P(Ends, StallTest,
                         ::testing::Values(StallCase{"TimeLimit", "@2026-03-05 14:07:57", false},
                                           StallCase{"AltH", "@2026-03-05 14:07:09", true}),
                         [](const ::testing::TestParamInfo<StallCase>& i) { return std::string(i.param.name); });

// True once `pid` is gone or a zombie; its /proc file then cannot be read
// (a read fails with ESRCH when the process went away meanwhile).
bool Gone(pid_t pid) {
  std::string stat;
  if (!ReadTextFile("/proc/" + std::to_string(pid) + "/stat", stat)) stat.clear();
  size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
}

// The caller hangs up (the link closes, no signal) while the sysop's shell
// runs a long job: the door notices and ends the job with the call.
TEST(ShellChildTest, CallerHangUpEndsTheSysopsShellAndItsJob) {
  DoorNode node;
  ASSERT_TRUE(node.Ready());
  ASSERT_TRUE(node.WriteConfig());
  ASSERT_TRUE(node.WriteDorinfo());
  ASSERT_TRUE(node.WriteMessage("THE-CURRENT-MESSAGE"));
  PtyProcess door;
  PtyOptions o;
  o.control = kCtlSysop;
  o.cwd = node.nodeDir;
  o.env = {"COMSPEC=/bin/sh", "PS1=SHELL-READY> "};
  ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
  ASSERT_TRUE(PtyReadUntil(door, BuiltInMenu(), kWait));
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(PtySysopWrite(door, "\x1bj"));
  ASSERT_TRUE(PtyReadUntil(door, "Sysop is jumping to DOS", kWait, mark));
  // Typed before the shell reads its terminal, the keys would be the door's.
  ASSERT_TRUE(PtySysopReadUntil(door, "SHELL-READY> ", kWait));
  const std::string arg = std::to_string(300 + getpid() % 600);   // ours alone among parallel tests
  ASSERT_TRUE(PtySysopWrite(door, "sleep " + arg + "\r"));
  pid_t job = 0;
  for (int i = 0; i < 200 && job == 0; ++i) {
    PtyDrain(door, 20);
    job = FindSleep(arg);
  }
  ASSERT_GT(job, 0) << door.sysopOut;
  PtyHangUp(door);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PtyWaitExit(door, 2000)) << "the door ends with the call";
  EXPECT_EQ(door.exitCode, 0) << door.termSignal;
  while (!Gone(job) && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) usleep(20000);
  EXPECT_TRUE(Gone(job)) << "the shell's job ends with the call";
  if (!Gone(job)) kill(job, SIGKILL);
}

// The caller hangs up (no signal: the link just closes) while the page
// beeps: the door ends at once, not after the beep.
TEST(PagingHangUpTest, HangUpDuringTheBeepsEndsTheDoorAtOnce) {
  DoorNode node;
  ASSERT_TRUE(node.Ready());
  ASSERT_TRUE(node.WriteConfig({"PageStartHour=0", "PageEndHour=24", "PageDuration=30"}));
  ASSERT_TRUE(node.WriteDorinfo());
  ASSERT_TRUE(node.WriteMessage("THE-CURRENT-MESSAGE"));
  PtyProcess door;
  PtyOptions o;
  o.control = kCtlNone;   // no SIGHUP from a controlling terminal: only the link tells
  o.cwd = node.nodeDir;
  ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
  ASSERT_TRUE(PtyReadUntil(door, BuiltInMenu(), kWait));
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "y"));
  ASSERT_TRUE(PtyReadUntil(door, "Reason for Chat :", kWait, mark));
  ASSERT_TRUE(PtyWrite(door, "a question\r"));
  mark = door.callerOut.size();
  ASSERT_TRUE(PtyReadUntil(door, ".", kWait, mark));   // the first beep runs
  usleep(100000);
  PtyHangUp(door);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(door.exitCode, 0) << door.termSignal;
}

// True once `pid` catches `sig` (its SigCgt mask in /proc).
bool Catches(pid_t pid, int sig) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  }
  return false;
}

// A BBS that hangs up while the door is still starting: the door catches the
// signal from its first instructions on (only the exec itself and the
// dynamic loader come before) and then ends through its carrier check,
// exit 0, not killed by the signal.
TEST(EarlyHangUpTest, SignalDuringStartUpEndsTheDoorCleanly) {
  DoorNode node;
  ASSERT_TRUE(node.Ready());
  ASSERT_TRUE(node.WriteConfig());
  ASSERT_TRUE(node.WriteDorinfo());
  ASSERT_TRUE(node.WriteMessage("THE-CURRENT-MESSAGE"));
  for (int sig : {SIGHUP, SIGTERM}) {
    PtyProcess door;
    PtyOptions o;
    o.cwd = node.nodeDir;
    ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
    // The signal goes the moment the handler is there.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Catches(door.pid, sig) && std::chrono::steady_clock::now() < until) {
    }
    PtyKill(door, sig);
    ASSERT_TRUE(PtyWaitExit(door, kWait));
    EXPECT_EQ(door.termSignal, 0) << "signal " << sig;
    EXPECT_EQ(door.exitCode, 0) << "signal " << sig;
  }
}

}  // namespace
