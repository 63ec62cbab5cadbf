// A caller whose client stops reading (a full window, a half-open
// connection): the door's output cannot go out, yet the time limit and the
// sysop's Alt-H still end the call.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace
