// What real BBS packages do to a door, end to end: starting it in another
// directory with the node directory (or the drop file) as its argument, never
// telling it the caller is gone, and passing a UTF-8 terminal's typing on
// unconverted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "e2e/doorsession.h"
#include "platform/dosfile.h"

namespace {

constexpr int kWait = 10000;
constexpr const char* kFaketimeLib = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
const std::string kEditorBottom = "] to Save Message";
const std::string kSaveBox = "Abort Message    ";
const std::string kIdleWarning = "Are you still there? Press a key within one minute to stay on line.";
const std::string kIdleEnd = "No key pressed for 10 minutes, returning you to the BBS";
// libfaketime preloaded; a sanitized build lets it come before its own runtime.
std::vector<std::string> FastClock(int factor = 400) {
  return {std::string("LD_PRELOAD=") + kFaketimeLib, "FAKETIME=+0 x" + std::to_string(factor),
          "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
}

struct BbsDoorTest : DoorSession {
  void SetUp() override {
    ASSERT_TRUE(node.Ready());
    ASSERT_TRUE(node.WriteConfig());
    ASSERT_TRUE(node.WriteDorinfo());
  }
  void Start(PtyProcess& door, const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::string>& env = {}) {
    PtyOptions o;
    o.cwd = cwd;
    o.stderrPath = node.dir.File("stderr.txt");
    o.env = env;
    ASSERT_TRUE(PtySpawn(door, argv, o));
  }
};

TEST_F(BbsDoorTest, StartedElsewhereWithTheNodeDirectoryOrTheDropFile) {
  ASSERT_TRUE(WriteTextFile(node.nodeDir + "/DORINFO2.DEF", File(node.nodeDir + "/DORINFO1.DEF")));
  struct Case { const char* what; std::string arg; } cases[] = {
      {"node directory", node.nodeDir},
      {"node directory with a trailing slash", node.nodeDir + "/"},
      {"the drop file's path", node.nodeDir + "/DORINFO2.DEF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink((node.nodeDir + "/ORVEL.LOG").c_str());
    if (std::string(c.what) == "the drop file's path") unlink((node.nodeDir + "/DORINFO1.DEF").c_str());
    PtyProcess door;
    Start(door, {node.Door(), c.arg}, node.doorDir);   // the door's own directory, as ENiGMA starts it
    ASSERT_TRUE(PtyReadUntil(door, menu, kWait)) << File(node.dir.File("stderr.txt"));
    Quit(door);
    EXPECT_NE(node.Log().find("Night Owl From Springfield is using this door"), std::string::npos)
        << "the log is the node directory's";
  }
  EXPECT_FALSE(DosIsFile(node.doorDir + "/ORVEL.LOG"));
}

TEST_F(BbsDoorTest, NoArgumentMeansTheCurrentDirectory) {
  PtyProcess door;
  Start(door, {node.Door()}, node.doorDir);
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 1) << "no drop file in the door's directory";
}

// The pty's master stays open and no hang-up comes: the door's own limit
// ends the call. libfaketime runs the door's clocks 400 times as fast.
TEST_F(BbsDoorTest, SilentCallerIsWarnedAndEnded) {
  if (access(kFaketimeLib, R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed";
  PtyProcess door;
  Start(door, {node.Door()}, node.nodeDir, FastClock());
  ASSERT_TRUE(PtyReadUntil(door, menu, kWait)) << File(node.dir.File("stderr.txt"));
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(PtyReadUntil(door, kIdleWarning, kWait));
  ASSERT_TRUE(PtyReadUntil(door, kIdleEnd, kWait, door.callerOut.find(kIdleWarning)));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(door.exitCode, 0);
  EXPECT_LT(ms, 8000) << "10 door minutes are 1.5 s here";
  EXPECT_NE(node.Log().find("! No key from the caller for 10 minutes, call ended"), std::string::npos) << node.Log();
}

TEST_F(BbsDoorTest, KeysKeepTheCallerOnLine) {
  if (access(kFaketimeLib, R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed";
  PtyProcess door;
  // 200 times as fast: a key every 0.75 s is one every 2.5 door minutes, far
  // from the limit even when a loaded machine delays the door; 8 keys make
  // 20 door minutes, no end.
  Start(door, {node.Door()}, node.nodeDir, FastClock(200));
  ASSERT_TRUE(PtyReadUntil(door, menu, kWait));
  for (int i = 0; i < 8; ++i) {
    usleep(750000);
    Keys(door, "\r", menu);
  }
  EXPECT_EQ(door.callerOut.find(kIdleEnd), std::string::npos);
  Quit(door);
}

TEST_F(BbsDoorTest, Utf8TypingIsStoredAsCp437) {
  PtyProcess door;
  Start(door, {node.Door()}, node.nodeDir);
  ASSERT_TRUE(PtyReadUntil(door, menu, kWait));
  Keys(door, "w", kEditorBottom);
  // "é", "½" and "╔" as a UTF-8 terminal sends them, then a CP437 byte as a
  // CP437 terminal would.
  Keys(door, "Caf\xC3\xA9 \xC2\xBD \xE2\x95\x94 \x82.", "\x82.");
  Keys(door, "\x1B", kSaveBox);
  Keys(door, "s", menu);
  Quit(door);
  EXPECT_NE(File(node.slot + ".asc").find("Caf\x82 \xAB \xC9 \x82.\r\n"), std::string::npos) << File(node.slot + ".asc");
}

}  // namespace
