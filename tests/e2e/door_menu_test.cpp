// The real door with a remote caller on a pty (headless, as most Linux BBS
// packages run doors): start-up, the built-in menu on the wire, the keys of
// the main loop, the refusals and every end of a call.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "door/doorapp.h"
#include "door/mainloop.h"
#include "door/menu.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"
#include "support/tempdir.h"

namespace {

// In milliseconds, for one awaited text or exit. The hang-up tests wait this long too and compare
// the elapsed time with kHangUpBoundMs afterwards, so a slow end fails with its measured time and
// not as a bare timeout.
constexpr int kWait = 10000;
// A caller who hangs up has the door gone within a second or two; the usual
// time is measured in bench/door_bench.
constexpr int kHangUpBoundMs = 2000;

// Moves on by one character after a match, so overlapping matches count too: "aa" in "aaa" is
// found at 0 and at 1 and gives 2.
size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// GoogleTest builds a new fixture for each test, so node directory, door process and collected
// output are not shared between tests.
struct DoorTest : ::testing::Test {
  DoorNode node;
  PtyProcess door;
  std::string menu = BuiltInMenu();

  // A fatal failure here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(node.Ready()); }

  // Only spawns the door and does not wait for output. The config and the drop file must be
  // written before, as the door looks for them while starting. Its stderr goes to a file, which
  // lets a test tell messages for the sysop from bytes sent to the caller.
  void Start(PtyControl control = kCtlCaller) {
    PtyOptions o;
    o.control = control;
    o.cwd = node.nodeDir;
    o.stderrPath = node.dir.File("stderr.txt");
    ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
  }
  void StartAtMenu(const std::vector<std::string>& cfg = {}) {
    ASSERT_TRUE(node.WriteConfig(cfg));
    ASSERT_TRUE(node.WriteDorinfo());
    Start();
    ASSERT_TRUE(PtyReadUntil(door, menu, kWait)) << "the built-in menu, byte for byte";
  }
  std::string Stderr() {
    std::string s;
    ReadTextFile(node.dir.File("stderr.txt"), s);
    return s;
  }
};

TEST_F(DoorTest, ShowsTheMenuRedrawsOnEnterAndQuits) {
  StartAtMenu();
  // The first menu is already in callerOut. Without a mark taken before the key is sent, the
  // search could match that old copy and pass with no redraw.
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "\r"));
  ASSERT_TRUE(PtyReadUntil(door, "\x1b[2J\x1b[H" + menu, kWait, mark)) << "ENTER clears and redraws";
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
  const std::string& out = door.callerOut;
  // The searches below start at this position, so the same words earlier in the call, such as a
  // title on the menu, cannot satisfy them.
  size_t thanks = out.find("Thanks for using-");
  ASSERT_NE(thanks, std::string::npos);
  EXPECT_NE(out.find(std::string(" ") + kProgramTitle, thanks), std::string::npos);
  EXPECT_NE(out.find("Going back to:", thanks), std::string::npos);
  EXPECT_NE(out.find("Test BBS", thanks), std::string::npos);
  std::string log = node.Log();
  // No menu file is configured, so the log line has nothing between "find" and the comma.
  for (const char* line : {">\xFE ORVEL Starting", ">\xFE Initializing", ">! Initialisation check failed, Reason:",
                           ">? Could not find , Using Default Menu", ">- Please Check your config with ORVELCFG",
                           ">  Night Owl From Springfield is using this door", ">\xFE User Leaves ORVEL"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

// Reading from the menu and logging off, with and without a Ctrl-A wait in the file.
struct ReadCase { char key; bool ctrlA; };
// DoorTest is already a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
struct ReadTest : DoorTest, ::testing::WithParamInterface<ReadCase> {};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.key << (c.ctrlA ? " with Ctrl-A" : " without Ctrl-A"); }

TEST_P(ReadTest, WaitsForEnterOnlyWhereItShould) {
  const ReadCase c = GetParam();
  // The \x01 escape ends at the S because S is no hex digit. A second part beginning with A to F
  // or a digit would be swallowed into the escape.
  ASSERT_TRUE(node.WriteMessage(c.ctrlA ? "FIRST-PART\x01SECOND-PART" : "FIRST-PART SECOND-PART"));
  StartAtMenu();
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, std::string(1, c.key)));
  ASSERT_TRUE(PtyReadUntil(door, "FIRST-PART", kWait, mark));
  if (c.ctrlA) {
    // Text that should not come can only be ruled out after giving it time to arrive, hence the
    // drain before the search.
    PtyDrain(door, 300);
    EXPECT_EQ(door.callerOut.find("SECOND-PART", mark), std::string::npos) << "waits at the Ctrl-A";
    ASSERT_TRUE(PtyWrite(door, "\r"));
    ASSERT_TRUE(PtyReadUntil(door, "SECOND-PART", kWait, mark));
  }
  // With a Ctrl-A the ENTER sent above is the only one needed: {'r', true} goes from SECOND-PART
  // straight to the menu, while {'r', false} needs its ENTER here. The 'g' cases skip this block
  // and must end by themselves.
  if (c.key == 'r') {
    if (!c.ctrlA) {
      PtyDrain(door, 300);
      EXPECT_EQ(door.callerOut.find(menu, mark), std::string::npos) << "waits for ENTER after the file";
      ASSERT_TRUE(PtyWrite(door, "\r"));
    }
    ASSERT_TRUE(PtyReadUntil(door, menu, kWait, mark)) << "back at the menu without a second ENTER";
    EXPECT_NE(node.Log().find(">  User Reads current message"), std::string::npos);
    ASSERT_TRUE(PtyWrite(door, "q"));
  }
  ASSERT_TRUE(PtyWaitExit(door, kWait)) << "log-off hangs up without another key";
  EXPECT_EQ(door.exitCode, 0);
  if (c.key == 'g') {
    size_t thanks = door.callerOut.find("Thanks for using-", mark);
    ASSERT_NE(thanks, std::string::npos);
    EXPECT_NE(door.callerOut.find("Going back to:", thanks), std::string::npos);
    EXPECT_NE(node.Log().find(">  User Logged off from ORVEL"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Door, ReadTest,
                         ::testing::Values(ReadCase{'r', false}, ReadCase{'r', true}, ReadCase{'g', false},
                                           ReadCase{'g', true}),
                         [](const auto& info) {
                           // Test names may not contain blanks, so the text from PrintTo would not
                           // do; {'g', true} becomes LogOffWithCtrlA.
                           return std::string(info.param.key == 'r' ? "Read" : "LogOff") +
                                  (info.param.ctrlA ? "WithCtrlA" : "WithoutCtrlA");
                         });

TEST_F(DoorTest, ReadingShowsTheFirstNamedSlot) {
  ASSERT_TRUE(WriteTextFile(node.dir.File("third.ANS"), "SLOT-THREE"));
  ASSERT_TRUE(WriteTextFile(node.dir.File("fourth.ANS"), "SLOT-FOUR"));
  // Slot 1 is blanked while 3 and 4 both have names, so the result tells the first named slot from
  // the last. The paths are given without the .ANS that the files on disk have.
  StartAtMenu({"OutputFile1=", "OutputFile3=" + node.dir.File("third"), "OutputFile4=" + node.dir.File("fourth")});
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "r"));
  ASSERT_TRUE(PtyReadUntil(door, "SLOT-THREE", kWait, mark));
  // The text arrives before the door is done showing it: an ENTER typed at
  // once could still be taken by the display; give it time to reach the wait.
  PtyDrain(door, 300);
  ASSERT_TRUE(PtyWrite(door, "\r"));
  ASSERT_TRUE(PtyReadUntil(door, menu, kWait, mark));
  EXPECT_EQ(door.callerOut.find("SLOT-FOUR", mark), std::string::npos);
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
}

// No drop file is written, so the menu never comes and Start is used in place of StartAtMenu.
TEST_F(DoorTest, MissingDropFileEndsWithOneAndNothingOnTheLink) {
  ASSERT_TRUE(node.WriteConfig());
  Start();
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 1);
  EXPECT_EQ(door.callerOut, "");
  EXPECT_NE(Stderr().find("DORINFO1.DEF not Found"), std::string::npos);
}

TEST_F(DoorTest, CallerWithoutAnsiIsRefused) {
  ASSERT_TRUE(node.WriteConfig());
  // The second argument, 0, switches ANSI off for the caller; the time limit test leaves it at 1
  // and sets the third, the time left, to 0.
  ASSERT_TRUE(node.WriteDorinfo(true, 0));
  Start();
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
  EXPECT_NE(door.callerOut.find("This door allows only Ansi Enabled\r\nReturning you to BBS\r\n"), std::string::npos);
  // These bytes are a CP437 double-line corner and two bars, so even a partly sent menu frame
  // would be noticed.
  EXPECT_EQ(door.callerOut.find("\xC9\xCD\xCD"), std::string::npos) << "no menu";
  EXPECT_EQ(node.Log().find("is using this door"), std::string::npos);
}

TEST_F(DoorTest, NoTimeLeftEndsTheCallWithTheTimeLimitLine) {
  ASSERT_TRUE(node.WriteConfig());
  ASSERT_TRUE(node.WriteDorinfo(true, 1, 0));
  Start();
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
  EXPECT_NE(door.callerOut.find("Time Limit exceeded, Please call back tommorrow"), std::string::npos);
}

TEST_F(DoorTest, HangingUpAtTheMenuEndsWithinTwoSeconds) {
  StartAtMenu();
  // Taken before the hang-up so that the whole reaction is measured, on a clock that changes to
  // the system time do not move.
  auto t0 = std::chrono::steady_clock::now();
  PtyHangUp(door);
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(door.exitCode, 0);
  EXPECT_LT(ms, kHangUpBoundMs);
  EXPECT_NE(Stderr().find("!!!!  Carrier lost  !!!!"), std::string::npos);
}

TEST_F(DoorTest, HangingUpInTheMiddleOfALongScreenEndsWithinTwoSeconds) {
  // At least 4 MiB, far more than a pty buffers. The test stops reading at the first line, so the
  // door still has output left when the link goes.
  std::string big;
  while (big.size() < (4u << 20)) big += "LONG-MESSAGE-LINE \x1b[1;33mcolour\x1b[0m 0123456789\r\n";
  ASSERT_TRUE(node.WriteMessage(big));
  StartAtMenu();
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "r"));
  ASSERT_TRUE(PtyReadUntil(door, "LONG-MESSAGE-LINE", kWait, mark));
  auto t0 = std::chrono::steady_clock::now();
  PtyHangUp(door);
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(door.exitCode, 0);
  EXPECT_LT(ms, kHangUpBoundMs);
  EXPECT_NE(Stderr().find("Carrier lost"), std::string::npos);
}

TEST_F(DoorTest, BlankHotKeyDoesNotFireWhileIdle) {
  // With the built-in menu only SysopMessageKey keeps its configured value.
  StartAtMenu({"SysopMessageKey= "});
  PtyDrain(door, 1500);
  // Counted over the whole output: the one copy is from start-up, and a key function that fired
  // and returned to the menu would add another.
  EXPECT_EQ(Count(door.callerOut, menu), 1u) << "an idle pass runs no function";
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
}

TEST_F(DoorTest, OwnMenuFileKeepsTheConfiguredKeys) {
  // The name on disk differs from the configured "mymenu" in case and extension, so this also
  // covers finding the file regardless of case.
  ASSERT_TRUE(WriteTextFile(node.dir.File("MyMenu.ANS"), "\x1b[2J\x1b[1;32mMY OWN MENU\x1b[0m"));
  ASSERT_TRUE(node.WriteConfig({"OwnMenu=1", "MenuFile=" + node.dir.File("mymenu"), "QuitKey=X"}));
  ASSERT_TRUE(node.WriteDorinfo());
  Start();
  ASSERT_TRUE(PtyReadUntil(door, "MY OWN MENU", kWait));
  ASSERT_TRUE(PtyWrite(door, "q"));   // Q is not the quit key here
  PtyDrain(door, 300);
  EXPECT_FALSE(door.exited);
  ASSERT_TRUE(PtyWrite(door, "x"));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
  EXPECT_EQ(door.callerOut.find(menu), std::string::npos);
  EXPECT_EQ(node.Log().find("Using Default Menu"), std::string::npos);
}

// The signal alone arrives here, with the link still open. Its default action would kill the
// process, so exit code 0 shows that the door caught it and ended normally.
TEST_F(DoorTest, HangUpSignalAtTheMenuEndsTheCall) {
  StartAtMenu();
  PtyKill(door, SIGHUP);
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
}

}  // namespace
