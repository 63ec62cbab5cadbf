// The main loop's key tests on the real door: configured keys (kept with the
// sysop's own menu), empty and lower-case keys, the upload switch, one key
// for two functions, and paging outside the paging hours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "door/menu.h"
#include "platform/text.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"
#include "support/tempdir.h"

namespace {

constexpr int kWait = 10000;
constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
const std::string kOwnMenu = "OWN-MENU-SCREEN";

struct KeysTest : ::testing::Test {
  DoorNode node;
  PtyProcess door;

  // With `ownMenu` the sysop's menu file is there, so the configured keys hold.
  void Start(std::vector<std::string> cfg, bool ownMenu, const std::vector<std::string>& env = {}) {
    ASSERT_TRUE(node.Ready());
    if (ownMenu) {
      ASSERT_TRUE(WriteTextFile(node.dir.File("menu.ans"), kOwnMenu));
      cfg.push_back("OwnMenu=1");
      cfg.push_back("MenuFile=" + node.dir.File("MENU"));
    }
    ASSERT_TRUE(node.WriteConfig(cfg));
    ASSERT_TRUE(node.WriteDorinfo());
    ASSERT_TRUE(node.WriteMessage("THE-CURRENT-MESSAGE"));
    PtyOptions o;
    o.cwd = node.nodeDir;
    o.env = env;
    ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
    ASSERT_TRUE(PtyReadUntil(door, ownMenu ? kOwnMenu : BuiltInMenu(), kWait));
  }
  // Presses a key and tells whether a function ran within 400 ms: every one
  // clears the screen or ends the door (a minute's status-line redraw may
  // still send colours and a cursor position).
  bool AnswersTo(const std::string& key) {
    size_t mark = door.callerOut.size();
    if (!PtyWrite(door, key)) return false;
    PtyDrain(door, 400);
    return door.callerOut.find("\x1b[2J", mark) != std::string::npos || door.exited;
  }
};

TEST_F(KeysTest, EmptyQuitKeyStillQuitsWithQ) {
  Start({"QuitKey="}, true);
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
}

TEST_F(KeysTest, KeysThatCanNeverMatchDoNothing) {
  // A lower-case key never matches the upper-cased key pressed; an empty key
  // never matches; U does nothing while uploads are switched off.
  Start({"QuitKey=x", "PageKey=", "UploadEnabled=0", "InfoKey=p"}, true);
  for (const char* key : {"x", "X", "y", "u", "p", "P"}) EXPECT_FALSE(AnswersTo(key)) << key;
  std::string log = node.Log();
  EXPECT_EQ(log.find("Program info"), std::string::npos);
  EXPECT_EQ(log.find("page sysop"), std::string::npos);
  PtyHangUp(door);
  ASSERT_TRUE(PtyWaitExit(door, kWait));
}

TEST_F(KeysTest, BuiltInMenuBringsBackTheBuiltInKeys) {
  // The own menu is switched on but its file is missing: Q quits again.
  Start({"OwnMenu=1", "MenuFile=" + node.dir.File("nomenu"), "QuitKey=X", "ReadKey=Z"}, false);
  EXPECT_NE(node.Log().find("? Could not find " + UpperCase(node.dir.File("nomenu")) + ", Using Default Menu"),
            std::string::npos)
      << node.Log();
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
}

TEST_F(KeysTest, OneKeyForReadingAndTheSysopMessageRunsBothInOrder) {
  Start({"SysopMessageKey=R"}, false);
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "r"));
  ASSERT_TRUE(PtyReadUntil(door, "THE-CURRENT-MESSAGE", kWait, mark));
  size_t shown = door.callerOut.find("THE-CURRENT-MESSAGE", mark);
  ASSERT_TRUE(PtyWrite(door, "\r"));
  ASSERT_TRUE(PtyReadUntil(door, "Subject", kWait, shown)) << "then the sysop message begins";
  EXPECT_NE(node.Log().find(">  User Reads current message"), std::string::npos);
  PtyHangUp(door);
  ASSERT_TRUE(PtyWaitExit(door, kWait));
}

TEST_F(KeysTest, PagingOutsideThePagingHours) {
  if (access(kFakeTime, R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed";
  Start({"PageStartHour=1", "PageStartMinute=0", "PageEndHour=2", "PageEndMinute=0"}, false,
        {"TZ=UTC", std::string("LD_PRELOAD=") + kFakeTime, "FAKETIME=@2026-03-05 14:07:09",
         "ASAN_OPTIONS=verify_asan_link_order=0"});
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "y"));
  ASSERT_TRUE(PtyReadUntil(door, "Sysop Is not available at this moment\r\n", kWait, mark));
  ASSERT_TRUE(PtyReadUntil(door, "ENTER", kWait, mark));
  ASSERT_TRUE(PtyReadUntil(door, "] to continue\r\n", kWait, mark));
  EXPECT_NE(node.Log().find(">  User tried to page sysop outside paging hours"), std::string::npos);
  mark = door.callerOut.size();
  PtyDrain(door, 300);
  EXPECT_EQ(door.callerOut.find(BuiltInMenu(), mark), std::string::npos) << "waits for ENTER";
  ASSERT_TRUE(PtyWrite(door, "\r"));
  ASSERT_TRUE(PtyReadUntil(door, BuiltInMenu(), kWait, mark));
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
}

}  // namespace

namespace {

// The function and editing keys of the common terminals at the menu: F1 must
// not open the information, F2 not quit, F4 not start the sysop message.
// Everything is typed at once; then the quit key still works.
TEST_F(KeysTest, FunctionAndEditingKeysAtTheMenuRunNothing) {
  Start({}, false);
  std::string keys;
  for (const char* k : {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~",
                        "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~",
                        "\x1b[24~", "\x1b[[A", "\x1b[[E", "\x1bOt", "\x1b[1~", "\x1b[2~", "\x1b[3~", "\x1b[4~",
                        "\x1b[5~", "\x1b[6~", "\x1b[H", "\x1b[F", "\x1b[A", "\x1bOB"})
    keys += k;
  EXPECT_FALSE(AnswersTo(keys)) << door.callerOut.substr(door.callerOut.size() > 300 ? door.callerOut.size() - 300 : 0);
  EXPECT_EQ(node.Log().find("User Looks at Program info"), std::string::npos);
  EXPECT_TRUE(AnswersTo("q"));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
}

// In the editor Home, End, Ins, Del, PgUp, PgDn and F1 as a BBS passes them on
// are keys, not ESC: no save box; a full line drops further keys without
// sending anything back.
TEST_F(KeysTest, EditorKeysAndAFullLine) {
  Start({}, false);
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "w"));
  ASSERT_TRUE(PtyReadUntil(door, "to Save Message", kWait, mark));
  PtyDrain(door, 100);
  mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "ab\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1bOPcd"));
  ASSERT_TRUE(PtyReadUntil(door, "d", kWait, mark));
  PtyDrain(door, 200);
  EXPECT_EQ(door.callerOut.find("Continue", mark), std::string::npos) << "no save box";

  // Line 14 (up from line 1 wraps) filled to its 79 characters.
  ASSERT_TRUE(PtyWrite(door, "\x1b[A" + std::string(79, 'z')));
  ASSERT_TRUE(PtyReadUntil(door, std::string(79, 'z'), kWait, mark));
  PtyDrain(door, 200);
  mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "12345"));
  PtyDrain(door, 300);
  EXPECT_EQ(door.callerOut.substr(mark), "") << "dropped keys echo nothing";
  ASSERT_TRUE(PtyWrite(door, "\x1b"));
  ASSERT_TRUE(PtyReadUntil(door, "Continue", kWait, mark));
  ASSERT_TRUE(PtyWrite(door, "a"));
  ASSERT_TRUE(PtyReadUntil(door, "Yell Sysop", kWait, mark));
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
}

}  // namespace
