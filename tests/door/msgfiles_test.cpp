// Message files: the exact bytes of N.ANS and N.asc, own header and footer
// files, slots, colours out of range, text reading, and a full disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "door/doorapp.h"
#include "door/msgfiles.h"
#include "doorkit/callrecord.h"
#include "doorkit/kitfixture.h"
#include "platform/dosfile.h"
#include "support/smalldisk.h"
#include "support/tempdir.h"

namespace {

const std::string E = "\x1B";
// Both helpers build fixed-width pieces; 78 line characters between two corners make one 80-column
// row.
std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string Bar(int n) { return std::string(static_cast<size_t>(n), '\xC4'); }

// The built-in pieces, spelled out independently of the code under test.
std::string AnsiHeader() {
  // Three rows without any CR LF: each fills 80 columns, so the terminal wraps by itself. In the
  // middle row the frame, blanks and credit take 2 + 15 + 21 + 2 = 40 columns, which leaves 40 for
  // the title.
  return E + "[40m" + E + "[2J" + E + "[H" + E + "[0;36;44m" + "\xDA" + Bar(78) + "\xBF" + "\xB3 " + E + "[1;37m" +
         kProgramTitle + Blanks(15) + E + "[34m" + kMessageCredit + " " + E + "[0;36;44m" + "\xB3" +
         "\xC0" + Bar(78) + "\xD9";
}
std::string AnsiFooter() {
  // The middle row adds up to 1 + 51 + 6 + 5 + 16 + 1 = 80 columns. The repeated colour codes are
  // part of the expected bytes, even where they change nothing on the screen.
  return E + "[0;36;44m" + "\xDA" + Bar(78) + "\xBF" + E + "[40m" + E + "[0;36;44m" + "\xB3" + Blanks(51) +
         E + "[0;1;44m" + "Press[" + E + "[0;1;33;44m" + "ENTER" + E + "[0;1;44m" + "] to continue   " + E +
         "[40m" + E + "[0;36;44m" + "\xB3" + "\xC0" + Bar(78) + E + "[40m" + E + "[0;36;44m" + "\xD9" + E +
         "[0m";
}
std::string AsciiHeader() {
  return "\xDA" + Bar(78) + "\xBF" + "\xB3 " + kProgramTitle + Blanks(15) + kMessageCredit + " \xB3" + "\xC0" +
         Bar(78) + "\xD9";
}
std::string AsciiFooter() {
  // Here the middle row is 1 + 45 + 25 + 8 + 1 = 80.
  return "\xDA" + Bar(78) + "\xBF" + "\xB3" + Blanks(45) + "Press [ENTER] To Continue" + Blanks(8) + "\xB3" +
         "\xC0" + Bar(78) + "\xD9";
}

// A file that cannot be read is reported but does not end the test; the caller goes on with what
// was read, possibly nothing.
std::string Slurp(const std::string& path) {
  std::string s;
  EXPECT_TRUE(ReadTextFile(path, s)) << path;
  return s;
}

// Starts each test with no slot named and one message line, "Hi", in white on black; the other 13
// lines are empty. Tests name their own slots before saving.
struct MsgFilesTest : ::testing::Test {
  TempDir dir;
  TempDir doorDir;   // the door's own directory: history/ and unsent/
  void SetUp() override {
    kit::ResetKit();
    std::memset(&gConfig, 0, sizeof gConfig);
    gConfig.TextForeground = 15;
    gConfig.TextBackground = 0;
    gConfig.LogFile.Set(dir.File("orvel.log"));
    ConfigSetDirectory(doorDir.path + "/");
    gDoor.UserName = "Bob";
    for (auto& l : gMessageLines) l.clear();
    gMessageLines[0] = "Hi";
  }
  void TearDown() override { ConfigSetDirectory(""); }
  // The index counts from 0, while logs and history count slots from 1: Slot(1, ...) names slot 2.
  void Slot(int i, const std::string& name) { gConfig.OutputFile[i].Set(dir.File(name)); }
};

TEST_F(MsgFilesTest, BobBuiltInBothFilesByteForByte) {
  Slot(0, "next");
  CreateMessageFiles();

  // Rows are padded instead of ended with CR LF: "Bob Said:" is 9 columns plus 71 blanks, "Hi" is
  // 2 plus 78. Each row starts with its own colour code, the empty ones included.
  std::string ans = AnsiHeader() + E + "[1;33;40mBob Said:" + Blanks(71) + E + "[1;37;40mHi" + Blanks(78);
  for (int i = 0; i < 13; ++i) ans += E + "[1;37;40m" + Blanks(80);
  ans += AnsiFooter();
  EXPECT_EQ(Slurp(dir.File("next.ANS")), ans);

  // The plain file differs in three ways: two blanks before "Said:", CR LF after each message
  // line, and no padding. The header has no line end, so the said line follows its last corner
  // directly.
  std::string asc = AsciiHeader() + "Bob  Said:\r\nHi\r\n";
  for (int i = 0; i < 13; ++i) asc += "\r\n";
  asc += AsciiFooter();
  EXPECT_EQ(Slurp(dir.File("next.asc")), asc);

  // The said line and 14 message lines: 15 CR LF-ended lines in the .asc file.
  size_t lines = 0;
  // Moving on by 2 steps over the pair just counted.
  for (size_t at = asc.find("\r\n"); at != std::string::npos; at = asc.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 15u);

  std::string log = Slurp(dir.File("orvel.log"));
  size_t a = log.find("  ANSI File Created");
  size_t b = log.find("  ASCII File Created");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
}

TEST_F(MsgFilesTest, BuiltInRowsAreEightyColumns) {
  // Counts the bytes that take a column. The inner loop stops on the letter that ends an escape
  // sequence, and the outer loop then steps past it, so ESC [2J counts as 0.
  auto visible = [](const std::string& s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\x1B') {
        while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
        continue;
      }
      ++n;
    }
    return n;
  };
  // Three rows of 80; one column more or less would shift the rows after it on a terminal that
  // wraps.
  EXPECT_EQ(visible(BuiltInAnsiHeader()), 240u);
  EXPECT_EQ(visible(BuiltInAnsiFooter()), 240u);
  // The 15 blanks beside the credit are fixed, so a credit of another length would move the
  // right-hand frame.
  EXPECT_EQ(std::strlen(kMessageCredit), 21u);
}

TEST_F(MsgFilesTest, EnterPromptOnlyAfterBuiltInFooterInAscii) {
  Slot(0, "m");
  gConfig.OutputEnterPrompt[0] = 1;
  CreateMessageFiles();
  // Byte 1 at the very end is the wait for ENTER; nothing may follow it.
  EXPECT_EQ(Slurp(dir.File("m.ANS")).back(), '\x01');
  EXPECT_EQ(Slurp(dir.File("m.asc")).back(), '\x01');

  // With an own footer the .ANS file keeps the prompt, the .asc file does not.
  ASSERT_TRUE(WriteTextFile(dir.File("foot.ans"), "F1\r\nF2\r\n"));
  ASSERT_TRUE(WriteTextFile(dir.File("foot.asc"), "f1\r\n"));
  // The second save overwrites the files of the first with the same slot and prompt setting, so
  // only the footer differs.
  gConfig.OwnFooter = 1;
  gConfig.FooterFile.Set(dir.File("foot"));
  CreateMessageFiles();
  std::string ans = Slurp(dir.File("m.ANS"));
  // ESC [255D brings the cursor back to the first column, wherever the message left it. After the
  // credit line come the file's own two lines, one empty line and the prompt byte.
  std::string own = E + "[255D" + E + "[0;1;36mThis Message was created with :" + E + "[34m" + kProgramTitle +
                    "\r\nF1\r\nF2\r\n\r\n\x01";
  // Without this check a file that is too short would make the unsigned subtraction wrap around.
  ASSERT_GE(ans.size(), own.size());
  EXPECT_EQ(ans.substr(ans.size() - own.size()), own);
  std::string asc = Slurp(dir.File("m.asc"));
  // The one line of the plain footer is filled up to three with empty lines.
  std::string ownAsc = std::string("This Message was created with :") + kProgramTitle + "\r\nf1\r\n\r\n\r\n";
  ASSERT_GE(asc.size(), ownAsc.size());
  EXPECT_EQ(asc.substr(asc.size() - ownAsc.size()), ownAsc);
}

TEST_F(MsgFilesTest, OneLineHeaderGivesOneAnsiLineAndThreeAsciiLines) {
  Slot(0, "m");
  // Upper case on purpose: the configured name is "head", so the header must be found whatever the
  // case of the file's name.
  ASSERT_TRUE(WriteTextFile(dir.File("HEAD.ANS"), "Welcome\r\n"));
  ASSERT_TRUE(WriteTextFile(dir.File("head.asc"), "Welcome\r\n"));
  gConfig.OwnHeader = 1;
  gConfig.HeaderFile.Set(dir.File("head"));
  CreateMessageFiles();
  EXPECT_EQ(Slurp(dir.File("m.ANS")).rfind("Welcome\r\n" + E + "[1;33;40mBob Said:", 0), 0u);
  // The plain header is filled up to three lines, while the ANSI one above goes straight on to the
  // said line.
  EXPECT_EQ(Slurp(dir.File("m.asc")).rfind("Welcome\r\n\r\n\r\nBob  Said:\r\n", 0), 0u);
}

// The two kinds fall back separately: an own footer that exists only as .asc leaves the .ANS file
// with the built-in one, although OwnFooter is set.
TEST_F(MsgFilesTest, MissingOwnFooterFallsBackToBuiltIn) {
  Slot(0, "m");
  ASSERT_TRUE(WriteTextFile(dir.File("foot.asc"), "only ascii\r\n"));
  gConfig.OwnFooter = 1;
  gConfig.FooterFile.Set(dir.File("foot"));
  CreateMessageFiles();
  std::string ans = Slurp(dir.File("m.ANS"));
  EXPECT_EQ(ans.substr(ans.size() - AnsiFooter().size()), AnsiFooter());
}

TEST_F(MsgFilesTest, OnlyNamedSlotsAreWritten) {
  Slot(1, "two");
  CreateMessageFiles();
  EXPECT_TRUE(DosIsFile(dir.File("two.ANS")));
  EXPECT_TRUE(DosIsFile(dir.File("two.asc")));
  EXPECT_EQ(DosListDirectory(dir.path).size(), 3u);   // the two files and the log
}

TEST_F(MsgFilesTest, ExistingFileInOtherCaseIsReplaced) {
  Slot(0, "m");
  ASSERT_TRUE(WriteTextFile(dir.File("M.ASC"), "old"));
  CreateMessageFiles();
  // The save has to write into the name that exists. A new m.asc beside M.ASC would leave the old
  // text here and make four directory entries.
  EXPECT_NE(Slurp(dir.File("M.ASC")), "old");
  EXPECT_EQ(DosListDirectory(dir.path).size(), 3u);   // m.ANS, M.ASC and the log
}

TEST_F(MsgFilesTest, ColoursOutsideTheTablesGiveRowsWithoutColour) {
  Slot(0, "m");
  struct Case { uint8_t fg, bg; };
  // Valid are 0 to 15 for the text and 0 to 7 for the background, so 16 and 8 are the first values
  // past the end. One bad value is enough to drop the colour, even when the other is valid.
  for (Case c : {Case{16, 0}, Case{99, 0}, Case{7, 8}, Case{15, 99}}) {
    gConfig.TextForeground = c.fg;
    gConfig.TextBackground = c.bg;
    CreateMessageFiles();
    std::string ans = Slurp(dir.File("m.ANS"));
    // Two whole rows right behind the said line's 71 blanks: a colour code between any of them
    // would break the match.
    std::string rows = "Hi" + Blanks(78) + Blanks(80);
    EXPECT_NE(ans.find(Blanks(71) + rows), std::string::npos) << int(c.fg) << "," << int(c.bg);
  }
  gConfig.TextForeground = 7;
  gConfig.TextBackground = 1;
  CreateMessageFiles();
  // Back in range, 7 on 1 gives 37;44. This dark text colour has a reset in front, which the
  // bright 15 in the byte-for-byte test does not.
  EXPECT_NE(Slurp(dir.File("m.ANS")).find(E + "[0m" + E + "[0;37;44mHi"), std::string::npos);
}

TEST_F(MsgFilesTest, LongLinesGetNoPadding) {
  Slot(0, "m");
  gMessageLines[0] = std::string(85, 'x');
  CreateMessageFiles();
  // 85 characters are past the 80-column row, so there is nothing to pad: the text stays uncut and
  // the next row's colour follows at once.
  EXPECT_NE(Slurp(dir.File("m.ANS")).find(std::string(85, 'x') + E + "[1;37;40m"), std::string::npos);
}

TEST(ReadTextLines, LineEndsCutsAndCtrlZ) {
  TempDir dir;
  struct Case { std::string data; size_t max; std::vector<std::string> want; };
  // CR LF, LF and CR each end a line, and an end at the close of the file adds no empty one.
  // Ctrl-Z ends the text. A line is cut at 255 characters with the rest dropped, not carried over:
  // 300 y's give 255, then "z".
  std::vector<Case> cases = {
      {"a\r\nb\nc\rd", 14, {"a", "b", "c", "d"}},
      {"a\r\n\r\nb\r\n", 14, {"a", "", "b"}},
      {"one\r\ntwo\r\nthree\r\n", 2, {"one", "two"}},
      {"msg\r\n\x1A\x1A\x1A\x1A", 14, {"msg"}},                 // XMODEM padding
      {"msg\x1A\x1A", 14, {"msg"}},
      {std::string(300, 'y') + "\r\nz", 14, {std::string(255, 'y'), "z"}},
      {"", 14, {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteTextFile(dir.File("t.txt"), c.data));
    std::vector<std::string> got;
    ASSERT_TRUE(ReadTextLines(dir.File("t.txt"), c.max, got));
    EXPECT_EQ(got, c.want) << c.data.substr(0, 20);
  }
  std::vector<std::string> got{"x"};
  // Only a missing file gives false; the empty file above gives true with no lines.
  EXPECT_FALSE(ReadTextLines(dir.File("missing.txt"), 14, got));
}

TEST(ReadSnippet, FillsFourBuffersOrNone) {
  TempDir dir;
  ASSERT_TRUE(WriteTextFile(dir.File("s.ans"), "1\r\n2\r\n3\r\n4\r\n5\r\n"));
  // Asks in another case than the file's name. Its fifth line has no buffer and is dropped.
  ReadSnippet(dir.File("S.ANS"));
  EXPECT_EQ(gSnippet[0], "1");
  EXPECT_EQ(gSnippet[3], "4");
  ReadSnippet(dir.File("none.ans"));
  // A file that is not found must also clear the lines of the snippet read before.
  for (const auto& s : gSnippet) EXPECT_EQ(s, "");
}

// A real full disk (a small tmpfs in a private mount namespace) under the
// second slot: no slot changes (the first one, on another disk, keeps its old
// files too), no temporary file is left, the door goes on, and the 14 lines
// are kept in unsent/ with a log line naming the slot, the reason and the file.
TEST_F(MsgFilesTest, FullDiskChangesNoSlotAndKeepsTheText) {
  TempDir disk;
  gConfig.OutputFile[0].Set(dir.File("first"));
  gConfig.OutputFile[1].Set(disk.File("m"));
  std::string oldAns, oldAsc, firstAns, firstAsc;
  // The three steps are a good save, the save on the full disk, and the check. The check belongs
  // inside the trial because the tmpfs is mounted in a private namespace; the log and unsent/ lie
  // on the ordinary disk and are read afterwards.
  DiskTrialResult r = RunWithDiskTrouble(
      disk.path, kDiskFull,
      [&] {
        CreateMessageFiles();
        ReadTextFile(disk.File("m.ANS"), oldAns);
        ReadTextFile(disk.File("m.asc"), oldAsc);
        ReadTextFile(dir.File("first.ANS"), firstAns);
        ReadTextFile(dir.File("first.asc"), firstAsc);
      },
      [&] {
        gMessageLines[0] = "a new message that must not land half-way";
        CreateMessageFiles();
      },
      [&] {
        std::string ans, asc, a1, c1;
        // The test for empty keeps two missing texts from passing as unchanged.
        return ReadTextFile(disk.File("m.ANS"), ans) && ans == oldAns && !ans.empty() &&
               ReadTextFile(disk.File("m.asc"), asc) && asc == oldAsc &&
               ReadTextFile(dir.File("first.ANS"), a1) && a1 == firstAns && ReadTextFile(dir.File("first.asc"), c1) &&
               c1 == firstAsc && DosListDirectory(disk.path).size() == 3;   // m.ANS, m.asc, the filler
      });
  // Where the mount is not possible the test is skipped, since the results below would mean
  // nothing.
  if (!r.supported) GTEST_SKIP() << "cannot mount a tmpfs here";
  EXPECT_EQ(r.actionExit, 0);
  EXPECT_TRUE(r.checkPassed);
  std::vector<std::string> kept = DosListDirectory(doorDir.File("unsent"));
  ASSERT_EQ(kept.size(), 1u);
  std::string text = Slurp(doorDir.File("unsent/" + kept[0]));
  EXPECT_NE(text.find("Caller: Bob\r\n"), std::string::npos);
  // The line ends on both sides prove that the text was kept as a whole line.
  EXPECT_NE(text.find("\r\na new message that must not land half-way\r\n"), std::string::npos);
  std::string log = Slurp(dir.File("orvel.log"));
  EXPECT_NE(log.find(std::string(kNotSavedLog) + "slot 2 (" + disk.File("m") + ".ANS): No space left on device; text kept in " +
                     doorDir.File("unsent/" + kept[0])),
            std::string::npos)
      << log;
}

// Both slots on one tmpfs with room for the first slot's two files only
// (two pages freed after the disk was filled): the first slot's temporary
// files are written, the second's fail, and no slot is renamed.
TEST_F(MsgFilesTest, AlmostFullDiskRenamesNoSlotUnlessAllWereWritten) {
  TempDir disk;
  gConfig.OutputFile[0].Set(disk.File("a"));
  gConfig.OutputFile[1].Set(disk.File("b"));
  std::vector<std::string> old;
  DiskTrialResult r = RunWithDiskTrouble(
      disk.path, kDiskFull,
      [&] {
        CreateMessageFiles();
        for (const char* f : {"a.ANS", "a.asc", "b.ANS", "b.asc"}) old.push_back(Slurp(disk.File(f)));
        // Written while there is still room and removed once the disk is full, this frees exactly
        // two pages. Each message file is smaller than 4096 bytes and takes one page, so a.ANS and
        // a.asc fit and b.ANS does not.
        WriteTextFile(disk.File("reserve"), std::string(8192, 'r'));   // two tmpfs pages
      },
      [&] {
        ::unlink(disk.File("reserve").c_str());
        gMessageLines[0] = "only part of this would fit";
        CreateMessageFiles();
      },
      [&] {
        std::vector<std::string> now;
        for (const char* f : {"a.ANS", "a.asc", "b.ANS", "b.asc"}) now.push_back(Slurp(disk.File(f)));
        // Five entries also show that no temporary file stayed behind, not even those of the slot
        // that had fitted.
        return now == old && DosListDirectory(disk.path).size() == 5;   // four files and the filler
      });
  if (!r.supported) GTEST_SKIP() << "cannot mount a tmpfs here";
  EXPECT_EQ(r.actionExit, 0);
  EXPECT_TRUE(r.checkPassed);
  // The log must name the slot that failed, not the first one, whose files could be written.
  EXPECT_NE(Slurp(dir.File("orvel.log")).find(std::string(kNotSavedLog) + "slot 2 (" + disk.File("b") + ".ANS): No space left on device"),
            std::string::npos)
      << Slurp(dir.File("orvel.log"));
}

}  // namespace
