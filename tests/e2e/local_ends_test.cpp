// The door started by hand in local mode, in a real terminal (tmux) with an
// interactive shell: the lines that explain an abnormal end stay readable
// after the door has restored the terminal, and a normal end leaves the
// terminal as the door found it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/doornode.h"
#include "support/tmux.h"

namespace {

constexpr int kWait = 10000;

struct LocalEndsTest : ::testing::Test {
  DoorNode node;
  Tmux tmux;

  void SetUp() override {
    ASSERT_TRUE(node.Ready());
    ASSERT_TRUE(tmux.Start("env -i PATH=/usr/bin:/bin TERM=screen LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile -i"));
    ASSERT_TRUE(tmux.WaitFor("$", kWait));
    ASSERT_TRUE(tmux.SendText("cd " + ShellQuote(node.nodeDir) + " && clear && echo BEFORE-THE-DOOR"));
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_TRUE(tmux.WaitFor("BEFORE-THE-DOOR\n", kWait));
  }
  // Runs the door, then prints its exit code once it has ended.
  void RunDoor() {
    ASSERT_TRUE(tmux.SendText(ShellQuote(node.Door()) + "; echo \"door-exit=$?\""));
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  }
};

TEST_F(LocalEndsTest, MissingFilesLeaveTheirLinesReadable) {
  struct Case {
    const char* what;
    bool config, drop;
    const char* first;
    const char* second;
  } cases[] = {
      {"no ORVEL.CFG", false, true, "\u25A0 ORVEL.CFG not found !", "\u25A0 Program aborted"},
      {"no drop file", true, false, "\u25A0 DORINFO1.DEF not Found", "\u25A0 Going back to BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink((node.doorDir + "/ORVEL.CFG").c_str());
    unlink((node.nodeDir + "/DORINFO1.DEF").c_str());
    if (c.config) {
      ASSERT_TRUE(node.WriteConfig());
    }
    if (c.drop) {
      ASSERT_TRUE(node.WriteDorinfo(false));
    }
    ASSERT_TRUE(tmux.SendText("clear"));
    ASSERT_TRUE(tmux.SendKeys({"Enter"}));
    ASSERT_NO_FATAL_FAILURE(RunDoor());
    ASSERT_TRUE(tmux.WaitFor("door-exit=1", kWait)) << tmux.Capture();
    std::string screen = tmux.Capture();
    size_t first = screen.find(c.first);
    EXPECT_NE(first, std::string::npos) << screen;
    EXPECT_NE(screen.find(c.second, first), std::string::npos) << screen;
  }
}

TEST_F(LocalEndsTest, LogOffLeavesTheTerminalAsItWas) {
  ASSERT_TRUE(node.WriteConfig());
  ASSERT_TRUE(node.WriteDorinfo(false));
  std::string before = tmux.Capture();
  ASSERT_NO_FATAL_FAILURE(RunDoor());
  ASSERT_TRUE(tmux.WaitFor("Yell Sysop", kWait)) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"g"}));
  ASSERT_TRUE(tmux.WaitFor("door-exit=0", kWait)) << tmux.Capture();
  std::string after = tmux.Capture();
  EXPECT_EQ(after.find("Yell Sysop"), std::string::npos) << after;
  EXPECT_EQ(after.find("Going back to"), std::string::npos) << after;
  EXPECT_EQ(after.find("Night Owl"), std::string::npos) << "no status line left: " << after;
  // The shell's lines as they were, the command and its result right below.
  size_t mark = after.find("BEFORE-THE-DOOR\n");
  ASSERT_NE(mark, std::string::npos) << after;
  EXPECT_EQ(after.substr(0, mark), before.substr(0, before.find("BEFORE-THE-DOOR\n"))) << after;
  EXPECT_NE(after.find("door-exit=0\n$"), std::string::npos) << after;
}

}  // namespace
