// How the door ends, as the sysop and the caller see it: start-up failures
// reach the sysop (standard error in the locale's encoding, or the log when
// standard error is the caller's own pty) and never the caller; the
// carrier-lost line only after a real loss of carrier.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/menu.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"
#include "support/tempdir.h"

namespace {

constexpr int kWait = 10000;

struct EndsTest : ::testing::Test {
  DoorNode node;
  PtyProcess door;

  void SetUp() override { ASSERT_TRUE(node.Ready()); }
  void Start(bool stderrIsCaller, const std::vector<std::string>& env = {}, PtyControl control = kCtlCaller) {
    PtyOptions o;
    o.control = control;
    o.cwd = node.nodeDir;
    o.env = env;
    o.stderrIsCaller = stderrIsCaller;
    if (!stderrIsCaller) o.stderrPath = node.dir.File("stderr.txt");
    ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
  }
  std::string Stderr() {
    std::string s;
    ReadTextFile(node.dir.File("stderr.txt"), s);
    return s;
  }
  std::string DoorDirLog() {
    std::string s;
    ReadTextFile(node.doorDir + "/ORVEL.LOG", s);
    return s;
  }
};

// Standard error is the caller's pty (a BBS in stdio mode): the caller sees
// none of it; the log has the lines.
TEST_F(EndsTest, StartUpFailuresOnTheCallersPtyGoToTheLog) {
  {
    SCOPED_TRACE("ORVEL.CFG missing");
    ASSERT_TRUE(node.WriteDorinfo());
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_TRUE(PtyWaitExit(door, kWait));
    EXPECT_EQ(door.exitCode, 1);
    EXPECT_EQ(door.callerOut.find("ORVEL.CFG"), std::string::npos) << door.callerOut;
    EXPECT_EQ(door.callerOut.find("aborted"), std::string::npos) << door.callerOut;
    std::string log = DoorDirLog();
    EXPECT_NE(log.find(">\xFE ORVEL.CFG not found !\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(">\xFE Program aborted\r\n"), std::string::npos) << log;
  }
  {
    SCOPED_TRACE("drop file missing");
    PtyProcess second;
    ASSERT_TRUE(node.WriteConfig());
    ASSERT_EQ(unlink((node.nodeDir + "/DORINFO1.DEF").c_str()), 0);
    PtyOptions o;
    o.cwd = node.nodeDir;
    o.stderrIsCaller = true;
    ASSERT_TRUE(PtySpawn(second, {node.Door()}, o));
    ASSERT_TRUE(PtyWaitExit(second, kWait));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.callerOut.find("DORINFO1.DEF"), std::string::npos) << second.callerOut;
    std::string log = node.Log();
    EXPECT_NE(log.find(">\xFE DORINFO1.DEF not Found\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(">\xFE Going back to BBS\r\n"), std::string::npos) << log;
  }
}

// Standard error elsewhere: every line in the locale's one encoding.
TEST_F(EndsTest, StandardErrorSpeaksTheLocalesEncoding) {
  struct Case {
    const char* locale;
    bool config;
    std::vector<std::string> lines;
  } cases[] = {
      {"C.UTF-8", false, {"\u25A0 ORVEL.CFG not found !\n", "\u25A0 Program aborted\n"}},
      {"C", false, {"* ORVEL.CFG not found !\n", "* Program aborted\n"}},
      {"C.UTF-8", true, {"\u25A0 DORINFO1.DEF not Found\n", "\u25A0 Going back to BBS\n"}},
      {"POSIX", true, {"* DORINFO1.DEF not Found\n", "* Going back to BBS\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.config ? " drop file" : " config"));
    unlink((node.doorDir + "/ORVEL.CFG").c_str());
    unlink((node.nodeDir + "/DORINFO1.DEF").c_str());
    if (c.config) {
      ASSERT_TRUE(node.WriteConfig());
    } else {
      ASSERT_TRUE(node.WriteDorinfo());
    }
    PtyProcess p;
    PtyOptions o;
    o.cwd = node.nodeDir;
    o.env = {std::string("LC_ALL=") + c.locale};
    o.stderrPath = node.dir.File("stderr.txt");
    o.control = kCtlNone;
    ASSERT_TRUE(PtySpawn(p, {node.Door()}, o));
    ASSERT_TRUE(PtyWaitExit(p, kWait));
    EXPECT_EQ(p.exitCode, 1);
    std::string err = Stderr();
    std::string want;
    for (const std::string& l : c.lines) want += l;
    EXPECT_EQ(err, want);
  }
}

// Log-off (G) under a BBS whose pty is also standard error: the caller gets
// the goodbye lines and never the carrier-lost line.
TEST_F(EndsTest, LogOffOnASharedPtyShowsNoCarrierLost) {
  ASSERT_TRUE(node.WriteConfig());
  ASSERT_TRUE(node.WriteDorinfo());
  ASSERT_NO_FATAL_FAILURE(Start(true));
  ASSERT_TRUE(PtyReadUntil(door, "Yell Sysop", kWait));
  ASSERT_TRUE(PtyWrite(door, "g"));
  ASSERT_TRUE(PtyWaitExit(door, 15000));
  EXPECT_EQ(door.exitCode, 0);
  EXPECT_NE(door.callerOut.find("Going back to:"), std::string::npos);
  EXPECT_EQ(door.callerOut.find("Carrier lost"), std::string::npos);
}

// G and the sysop's Alt-H are the door's own hang-ups: standard error stays
// empty. A caller who hangs up is a lost carrier, and says so.
TEST_F(EndsTest, CarrierLostOnlyOnARealLoss) {
  struct Case {
    const char* what;
    bool sysopKey;
    std::string keys;
    bool callerHangsUp;
    bool carrierLine;
  } cases[] = {
      {"G", false, "g", false, false},
      {"Alt-H", true, "\x1bh", false, false},
      {"caller hangs up", false, "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(node.WriteConfig());
    ASSERT_TRUE(node.WriteDorinfo());
    PtyProcess p;
    PtyOptions o;
    o.control = kCtlSysop;
    o.cwd = node.nodeDir;
    o.stderrPath = node.dir.File("stderr.txt");
    ASSERT_TRUE(PtySpawn(p, {node.Door()}, o));
    ASSERT_TRUE(PtyReadUntil(p, "Yell Sysop", kWait));
    if (c.callerHangsUp) PtyHangUp(p);
    if (!c.keys.empty()) {
      ASSERT_TRUE(c.sysopKey ? PtySysopWrite(p, c.keys) : PtyWrite(p, c.keys));
    }
    ASSERT_TRUE(PtyWaitExit(p, 15000));
    EXPECT_EQ(p.exitCode, 0);
    EXPECT_EQ(Stderr().find("Carrier lost") != std::string::npos, c.carrierLine) << Stderr();
  }
}

}  // namespace
