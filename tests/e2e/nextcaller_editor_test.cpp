// The real door with a remote caller on a pty: writing the next-caller message
// in the editor, saving it into every named slot, reading it back on the next
// call, continuing, aborting, and a full line that waits quietly for a key.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door/doorapp.h"
#include "e2e/doorsession.h"
#include "door/menu.h"
#include "door/msgfiles.h"
#include "support/doornode.h"
#include "platform/dosfile.h"
#include "support/ptyprocess.h"
#include "support/smalldisk.h"
#include "support/tempdir.h"

namespace {

constexpr int kWait = 10000;
const std::string E = "\x1B";

size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

std::string Bar(int n) { return std::string(static_cast<size_t>(n), '\xC4'); }
std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// Rows 1 to 4 of the editor screen.
std::string EditorTop() {
  return E + "[40m" + E + "[2J" + E + "[H" + E + "[0;36;44m\xDA" + Bar(78) + "\xBF" + "\xB3" + Blanks(3) + E + "[0;1;44m" +
         kProgramTitle + Blanks(13) + E + "[0;1;33;44m" + kMenuCredit + " " + E + "[0;36;44m\xB3" + "\xB3" +
         Blanks(23) + E + "[0;44mEdit Text Max (" + E + "[0;1;31;44m14" + E + "[0;44m) Lines" + Blanks(31) + E +
         "[0;36;44m\xB3" + "\xC0" + Bar(78) + "\xD9" + E + "[0m";
}
// Rows 19 to 21, after the cursor move to row 19.
std::string EditorBottom() {
  std::string b = E + "[1;44m", y = E + "[0;1;33;44m";
  return E + "[19;1H" + E + "[0;36;44m\xDA" + Bar(78) + "\xBF" + E + "[40m" + E + "[44m" + "\xB3" + Blanks(17) + E +
         "[0m" + b + "  Press" + b + " [" + y + "ESC" + E + "[0m" + b + "] or " + b + "[" + y + "CTRL-Z" + E + "[0m" + b +
         "] to Save Message" + Blanks(20) + E + "[0;36;44m\xB3" + "\xC0" + Bar(78) + "\xD9" + E + "[0m";
}

// Rows 8 to 11 of the save box, each after its cursor move.
std::string SaveBox(bool colours) {
  std::string c = E + "[0;36;44m", y = E + "[0;1;33;44m", t = E + "[0;1;36;44m";
  std::string row9 = c + "\xB3[" + y + "S" + c + "] " + t + "Save Message ";
  row9 += colours ? c + "    [" + y + "K" + c + "] " + t + "Choose color" + c + "\xB3" + E + "[40m\r\n"
                  : c + Blanks(20) + c + "\xB3" + E + "[40m\r\n";
  return E + "[8;10H" + c + "\xDA" + Bar(37) + "\xBF" + E + "[9;10H" + row9 + E + "[10;10H" + c + "\xB3[" + y + "A" +
         c + "] " + t + "Abort Message    " + c + "[" + y + "C" + c + "] " + t + "Continue    " + c + "\xB3" + E +
         "[40m\r\n" + E + "[11;10H" + c + "\xC0" + Bar(37) + "\xD9" + E + "[0m";
}
const std::string kBottomText = "] to Save Message";
const std::string kBoxText = "Abort Message    ";

struct EditorTest : DoorSession {

  void SetUp() override {
    ASSERT_TRUE(node.Ready());
    third = node.dir.File("messages/third");
    ASSERT_TRUE(node.WriteConfig({"OutputFile3=" + third}));
    ASSERT_TRUE(node.WriteDorinfo());
  }
  void Start(PtyProcess& door) {
    PtyOptions o;
    o.cwd = node.nodeDir;
    o.stderrPath = node.dir.File("stderr.txt");
    ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
    ASSERT_TRUE(PtyReadUntil(door, menu, kWait));
  }
};

TEST_F(EditorTest, SavedMessageLandsInEverySlotAndTheNextCallReadsIt) {
  {
    PtyProcess door;
    Start(door);
    Keys(door, "w", kBottomText);
    EXPECT_NE(door.callerOut.find(EditorTop()), std::string::npos) << "rows 1-4 byte for byte";
    // The marker waited for is not the last byte of the frame: wait for the frame.
    EXPECT_TRUE(PtyReadUntil(door, EditorBottom(), kWait)) << "rows 19-21 byte for byte";
    Keys(door, "Hello there\r", "Hello there");
    Keys(door, "Line two", "Line two");
    Keys(door, "\x1B", kBoxText);
    Keys(door, "s", menu);
    Quit(door);
  }
  std::string ans = File(node.slot + ".ANS");
  ASSERT_FALSE(ans.empty());
  EXPECT_EQ(File(third + ".ANS"), ans);
  EXPECT_EQ(File(third + ".asc"), File(node.slot + ".asc"));
  EXPECT_NE(ans.find(E + "[1;33;40mNight Owl Said:" + Blanks(65) + E + "[1;37;40mHello there" + Blanks(69) + E +
                     "[1;37;40mLine two" + Blanks(72)),
            std::string::npos);
  EXPECT_NE(File(node.slot + ".asc").find("Night Owl  Said:\r\nHello there\r\nLine two\r\n\r\n"), std::string::npos);
  std::string log = node.Log();
  EXPECT_EQ(Count(log, ">\xFE USER Saves new message"), 1u);
  EXPECT_EQ(Count(log, ">  ANSI File Created"), 2u);
  EXPECT_EQ(Count(log, ">  ASCII File Created"), 2u);

  // The next caller reads exactly what the .ANS file holds.
  PtyProcess next;
  Start(next);
  Keys(next, "r", ans);
  Keys(next, "\r", menu);
  Quit(next);
}

TEST_F(EditorTest, ContinueThenSaveWritesOnceAbortWritesNothing) {
  ASSERT_TRUE(node.WriteMessage("old ansi", "old ascii"));
  PtyProcess door;
  Start(door);
  Keys(door, "w", kBottomText);
  Keys(door, "first", "first");
  Keys(door, "\x1A", kBoxText);                       // Ctrl-Z ends editing too
  EXPECT_TRUE(PtyReadUntil(door, SaveBox(false), kWait)) << "the save box byte for byte";
  Keys(door, "c", kBottomText);
  Keys(door, "\r more", " more");                     // continues on line 1, as it was
  Keys(door, "\x1B", kBoxText);
  Keys(door, "k", "");                                // colour choice is off: ignored
  Keys(door, "s", menu);
  EXPECT_NE(File(node.slot + ".asc").find("\r\nfirst\r\n more\r\n"), std::string::npos);
  EXPECT_EQ(Count(node.Log(), "USER Saves new message"), 1u);
  EXPECT_EQ(Count(node.Log(), "ANSI File Created"), 2u);

  std::string saved = File(node.slot + ".ANS");
  Keys(door, "w", kBottomText);
  Keys(door, "dropped", "dropped");
  Keys(door, "\x1B", kBoxText);
  Keys(door, "a", menu);
  Quit(door);
  EXPECT_EQ(File(node.slot + ".ANS"), saved);
  EXPECT_EQ(Count(node.Log(), "USER Aborts new message"), 1u);
  EXPECT_EQ(Count(node.Log(), "ANSI File Created"), 2u);
}

TEST_F(EditorTest, ColourChartEndsWithoutSaving) {
  ASSERT_TRUE(node.WriteConfig({"ColourChoiceEnabled=1"}));
  ASSERT_TRUE(node.WriteMessage("old ansi", "old ascii"));
  PtyProcess door;
  Start(door);
  Keys(door, "w", kBottomText);
  Keys(door, "x\x1B", "Choose color");
  EXPECT_TRUE(PtyReadUntil(door, SaveBox(true), kWait)) << "the save box with K";
  // The last, full row of blanks ends itself (no line end after it).
  Keys(door, "k", Blanks(82) + "\r\n" + Blanks(81) + "\r\n" + Blanks(80));
  PtyDrain(door, 100);
  EXPECT_EQ(door.callerOut.find(Blanks(81) + "\r\n" + Blanks(80) + "\r\n"), std::string::npos);
  EXPECT_NE(door.callerOut.find("\xDA" + Bar(11) + "Color \xC4 Codes" + Bar(53) + "\xBF\r\n"), std::string::npos);
  EXPECT_TRUE(PtyReadUntil(door, " Background Color codes:" + Blanks(55) + "\r\n", kWait));
  EXPECT_TRUE(PtyReadUntil(door, "\xC0" + Bar(77) + "\xD9", kWait));
  Keys(door, " ", menu);
  Quit(door);
  EXPECT_EQ(File(node.slot + ".ANS"), "old ansi");
  EXPECT_EQ(Count(node.Log(), "USER Aborts new message"), 1u);
}

TEST_F(EditorTest, FullLineWaitsForAKeyInsteadOfResending) {
  PtyProcess door;
  Start(door);
  Keys(door, "w", kBottomText);
  const std::string full(79, 'x');
  Keys(door, full, full);                             // the 79th character ends the line
  Keys(door, "second", "second");
  Keys(door, E + "[A", full);                         // back up to the full line
  PtyDrain(door, 700);
  EXPECT_LE(Count(door.callerOut, full), 4u) << "the full line is not sent over and over";
  Keys(door, E + "[B", "second");                     // keys still work on it
  Keys(door, "\x1B", kBoxText);
  Keys(door, "a", menu);
  Quit(door);
}

TEST_F(EditorTest, CursorKeysWrapAroundAndEnterStaysOnLine14) {
  PtyProcess door;
  Start(door);
  Keys(door, "w", kBottomText);
  Keys(door, E + "[A", E + "[18;1H");                 // up from line 1 goes to line 14 (row 18)
  Keys(door, "last\r", "last");
  Keys(door, "!", "!");                               // ENTER on line 14 stays there
  Keys(door, E + "[B", E + "[5;1H");                  // down from line 14 goes to line 1
  Keys(door, "top", "top");
  Keys(door, "\x1B", kBoxText);
  Keys(door, "s", menu);
  Quit(door);
  std::string asc = File(node.slot + ".asc");
  EXPECT_NE(asc.find("Said:\r\ntop\r\n"), std::string::npos);
  EXPECT_NE(asc.find("\r\nlast!\r\n"), std::string::npos);
}

// A full disk under the second slot: no slot changes (the first, on another
// disk, keeps its old files too), the caller is told in one line and is back
// at the menu, the text is kept in unsent/ and the log names slot, reason and file.
TEST_F(EditorTest, FullDiskChangesNoSlotKeepsTheTextAndTheCall) {
  TempDir disk;
  ASSERT_TRUE(node.WriteConfig({"OutputFile2=" + disk.File("full")}));
  ASSERT_TRUE(node.WriteMessage("old first ansi", "old first ascii"));
  std::string stderrPath = node.dir.File("stderr.txt");
  DiskTrialResult r = RunWithDiskTrouble(
      disk.path, kDiskFull,
      [&] {
        WriteTextFile(disk.File("full.ANS"), "previous ansi");
        WriteTextFile(disk.File("full.asc"), "previous ascii");
      },
      [&] {
        PtyProcess door;
        PtyOptions o;
        o.cwd = node.nodeDir;
        o.stderrPath = stderrPath;
        if (!PtySpawn(door, {node.Door()}, o) || !PtyReadUntil(door, menu, kWait)) _exit(200);
        const std::pair<std::string, std::string> steps[] = {
            {"w", kBottomText}, {"new text", "new text"}, {"\x1B", kBoxText}, {"s", std::string(kNotSavedCaller)}};
        size_t mark = 0;
        for (const auto& [keys, then] : steps) {
          mark = door.callerOut.size();
          if (!PtyWrite(door, keys) || !PtyReadUntil(door, then, kWait, mark)) _exit(201);
        }
        mark = door.callerOut.find(kNotSavedCaller, mark);
        if (!PtyReadUntil(door, menu, kWait, mark) || !PtyWrite(door, "q")) _exit(203);
        if (!PtyWaitExit(door, kWait)) _exit(202);
        _exit(door.exitCode);
      },
      [&] {
        std::string ans, asc;
        return ReadTextFile(disk.File("full.ANS"), ans) && ans == "previous ansi" &&
               ReadTextFile(disk.File("full.asc"), asc) && asc == "previous ascii" &&
               DosListDirectory(disk.path).size() == 3;   // the two files and the filler
      });
  if (!r.supported) GTEST_SKIP() << "cannot mount a tmpfs here";
  EXPECT_EQ(r.actionExit, 0) << File(stderrPath);
  EXPECT_TRUE(r.checkPassed);
  EXPECT_EQ(File(node.slot + ".ANS"), "old first ansi");
  EXPECT_EQ(File(node.slot + ".asc"), "old first ascii");
  std::vector<std::string> kept = DosListDirectory(node.doorDir + "/unsent");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(File(node.doorDir + "/unsent/" + kept[0]).find("Caller: Night Owl\r\n"), std::string::npos);
  EXPECT_NE(File(node.doorDir + "/unsent/" + kept[0]).find("\r\nnew text\r\n"), std::string::npos);
  EXPECT_NE(node.Log().find(std::string(kNotSavedLog) + "slot 2 (" + disk.File("full") +
                            ".ANS): No space left on device; text kept in " + node.doorDir + "/unsent/" + kept[0]),
            std::string::npos)
      << node.Log();
  EXPECT_EQ(File(stderrPath).find("Runtime error"), std::string::npos);
}

}  // namespace
