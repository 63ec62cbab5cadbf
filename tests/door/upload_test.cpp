// Upload: placeholder expansion and its shell quoting, the line filter, the
// ANSI-only files of an upload, and the lock between nodes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "door/doorapp.h"
#include "door/msgfiles.h"
#include "door/upload.h"
#include "doorkit/callrecord.h"
#include "doorkit/kitfixture.h"
#include "platform/dosfile.h"
#include "platform/uploadlock.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

const std::string E = "\x1B";

// These values feed the placeholders: %P becomes 2, %B becomes 28800 and %U becomes John_Doe, with
// the space turned into an underscore.
struct ExpandTest : ::testing::Test {
  void SetUp() override {
    kit::ResetKit();
    gDrop.ComPort = 2;
    gDoor.Baud = 28800;
    gDrop.UserFullName = "John Doe";
  }
};

TEST_F(ExpandTest, Placeholders) {
  struct Case { std::string name, command, want; };
  // Placeholder letters work in either case. An unknown one such as %Q and a lone % at the end
  // stay as typed, an empty name leaves nothing behind, and an empty command gives a message text
  // instead.
  std::vector<Case> cases = {
      {"John Doe", "C:\\PROTOCOL\\CEXYZ.EXE /P%P /B%B /N%U /Rx", "C:\\PROTOCOL\\CEXYZ.EXE /P2 /B28800 /NJohn_Doe /Rx"},
      {"A B", "X.EXE %U", "X.EXE A_B"},
      {"A B", "X.EXE %u %p %b", "X.EXE A_B 2 28800"},
      {"A B", "X.EXE %Q", "X.EXE %Q"},
      {"A B", "X.EXE 100%", "X.EXE 100%"},
      {"", "X.EXE /N%U", "X.EXE /N"},
      {"A B", "", "Protocol not Available"},
  };
  for (const Case& c : cases) {
    gDrop.UserFullName = c.name;
    EXPECT_EQ(ExpandCommand(c.command), c.want) << c.command;
  }
}

TEST_F(ExpandTest, ResultStaysWithin255AndKeepsTheSysopsText) {
  // The name alone is longer than the limit, so the name is what must be shortened; the option
  // after it has to survive.
  gDrop.UserFullName = std::string(300, 'n');
  std::string out = ExpandCommand("rz /N%U -R");
  EXPECT_LE(out.size(), 255u);
  EXPECT_EQ(out.substr(out.size() - 3), " -R");
  // A semicolon forces quoting. The cut must leave room for the closing quote, or the rest of the
  // command would become part of the quoted name: hence the expected end "' -R".
  gDrop.UserFullName = std::string(300, ';');
  out = ExpandCommand("rz %U -R");
  EXPECT_LE(out.size(), 255u);
  EXPECT_EQ(out.substr(out.size() - 4), "' -R");
}

// A caller whose drop-file name holds shell syntax: the name arrives as one
// literal argument and nothing else runs.
TEST_F(ExpandTest, CallerNameCannotChangeTheCommand) {
  TempDir dir;
  // Spaces become underscores, which already turns "touch PWNED" into one word. The names with
  // ${IFS} get a separator without using a space, so there the quoting alone has to hold.
  std::vector<std::string> names = {
      "Bob;touch PWNED", "$(touch PWNED)", "Bob;touch${IFS}PWNED", "$(touch${IFS}PWNED)",
      "`touch${IFS}PWNED`", "O'Brien;touch${IFS}PWNED", "a|touch${IFS}PWNED", "x&&touch${IFS}PWNED",
      "\"'\\", "-n", "~root", "A=B",
  };
  for (const std::string& name : names) {
    gDrop.UserFullName = name;
    // The name is tried as a word of its own and glued to /N. %s is no placeholder and reaches
    // printf unchanged. The cd makes a stray touch land in the directory that is checked below.
    std::string line = "cd " + ShellQuote(dir.path) + " && printf '[%s]' " + ExpandCommand("%U") + " &&  " +
                       ExpandCommand("printf [%s] /N%U");
    int rc = -1;
    std::string out = RunCapture({"/bin/sh", "-c", line}, &rc);
    std::string literal = name;
    for (char& c : literal)
      if (c == ' ') c = '_';
    // For "Bob;touch PWNED" the output must be exactly [Bob;touch_PWNED][/NBob;touch_PWNED].
    EXPECT_EQ(out, "[" + literal + "][/N" + literal + "]") << name;
    EXPECT_FALSE(DosIsFile(dir.File("PWNED"))) << name;
  }
}

TEST(QuoteForShell, SafeWordsStayAsTheyAre) {
  EXPECT_EQ(QuoteForShell("John_Doe"), "John_Doe");
  EXPECT_EQ(QuoteForShell("/bbs/doors/orvel/up.txt"), "/bbs/doors/orvel/up.txt");
  // An empty word stays empty instead of becoming a pair of quotes, in line with the bare /N that
  // an empty caller name gives above.
  EXPECT_EQ(QuoteForShell(""), "");
  EXPECT_EQ(QuoteForShell("/my doors/up.txt"), "'/my doors/up.txt'");
  EXPECT_EQ(QuoteForShell("J\x81rgen"), "'J\x81rgen'");   // CP437 letters are quoted too
  EXPECT_EQ(QuoteForShell("A=B"), "'A=B'");
  // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote is
  // added and the word is opened again.
  EXPECT_EQ(QuoteForShell("a'b"), "'a'\\''b'");
}

TEST(FilterUploadedLine, RemovesWhatBreaksTheFrame) {
  struct Case { std::string in, want; };
  // The literals are split after some \x escapes because a following a or b would be read as
  // another hex digit. The last case shows that colours, cursor moves and a long line pass
  // unchanged.
  std::vector<Case> cases = {
      {"\x0C" "a\x0C" "b", "a\x0C" "b"},                                   // first form feed only
      {"\x01x\x01y\x01", "xy"},                                         // every Ctrl-A
      {E + "[255D" + "a" + E + "[255D", "a" + E + "[255D"},              // first only
      {E + "[2J" + "top" + E + "[2J", "top" + E + "[2J"},                // the first of two
      {"\x18" "a\x18" "\x17" "b\x17", "ab"},                               // every Ctrl-X and Ctrl-W
      {E + "[1;31mred" + E + "[10C" + std::string(90, 'w'), E + "[1;31mred" + E + "[10C" + std::string(90, 'w')},
  };
  for (const Case& c : cases) EXPECT_EQ(FilterUploadedLine(c.in), c.want);
}

// Both the configuration and the message lines are globals, so SetUp clears them and points the
// paths it sets into a fresh directory.
struct UploadFilesTest : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    kit::ResetKit();
    // With everything zero, the output slots are empty and the options off; a test then sets just
    // the slot it is about.
    std::memset(&gConfig, 0, sizeof gConfig);
    gConfig.TextForeground = 15;
    gConfig.LogFile.Set(dir.File("orvel.log"));
    ::mkdir(dir.File("door").c_str(), 0755);
    ConfigSetDirectory(dir.File("door") + "/");   // history/ goes there
    gDoor.UserName = "Bob";
    for (auto& l : gMessageLines) l.clear();
  }
  // The directory setting outlives the fixture and would otherwise still name this test's
  // temporary directory.
  void TearDown() override { ConfigSetDirectory(""); }
};

TEST_F(UploadFilesTest, WritesOnlyTheAnsiFilesWithFilteredLines) {
  gConfig.OutputFile[2].Set(dir.File("m"));
  // The same index ties the prompt option to the output file in slot 2.
  gConfig.OutputEnterPrompt[2] = 1;
  gMessageLines[0] = "old";
  // Writes the files once with the old text, so that there is an .asc file whose bytes can be
  // compared after the upload.
  CreateMessageFiles();
  std::string oldAsc;
  ASSERT_TRUE(ReadTextFile(dir.File("m.asc"), oldAsc));

  // Passes through the line filter: the first clear-screen goes and the second stays, and the
  // Ctrl-A of the next line is dropped.
  gMessageLines[0] = E + "[2J" + E + "[1;32mnew" + E + "[2J";
  gMessageLines[1] = "\x01line two";
  WriteUploadedFiles();
  std::string ans;
  ASSERT_TRUE(ReadTextFile(dir.File("m.ANS"), ans));
  std::string want = BuiltInAnsiHeader() + E + "[1;33;40mBob Said:" + E + "[0m\r\n" + E + "[1;32mnew" + E +
                     "[2J\r\nline two\r\n";
  // All 14 message lines are written, the empty ones as bare line ends: two have text, so twelve
  // follow.
  for (int i = 2; i < 14; ++i) want += "\r\n";
  // The final \x01 belongs to the enter prompt switched on above; the next test leaves that option
  // at 0 and its file ends without the byte.
  want += BuiltInAnsiFooter() + "\x01";
  EXPECT_EQ(ans, want);
  std::string asc;
  ASSERT_TRUE(ReadTextFile(dir.File("m.asc"), asc));
  EXPECT_EQ(asc, oldAsc);
  std::string log;
  ASSERT_TRUE(ReadTextFile(dir.File("orvel.log"), log));
  EXPECT_NE(log.find("\xFE New Uploaded message saved (ansi)"), std::string::npos);
}

TEST_F(UploadFilesTest, OwnHeaderAndFooterSnippets) {
  gConfig.OutputFile[0].Set(dir.File("m"));
  ASSERT_TRUE(WriteTextFile(dir.File("h.ans"), "H1\r\nH2\r\n"));
  ASSERT_TRUE(WriteTextFile(dir.File("f.ans"), "F1\r\n"));
  gConfig.OwnHeader = gConfig.OwnFooter = 1;
  // The names are given without an extension; the files read are h.ans and f.ans.
  gConfig.HeaderFile.Set(dir.File("h"));
  gConfig.FooterFile.Set(dir.File("f"));
  WriteUploadedFiles();
  std::string ans;
  ASSERT_TRUE(ReadTextFile(dir.File("m.ANS"), ans));
  // rfind with position 0 can match at the start alone, so this checks how the file begins without
  // searching the rest.
  EXPECT_EQ(ans.rfind("H1\r\nH2\r\n\r\n\r" + E + "[1;33;40mBob Said:", 0), 0u);
  std::string tail = E + "[255D" + E + "[0;1;36mThis Message was created with :" + E + "[34m" + kProgramTitle +
                     "\r\nF1\r\n\r\n\r\n";
  EXPECT_EQ(ans.substr(ans.size() - tail.size()), tail);
}

TEST(UploadLock, SecondHolderWaitsUntilTheFirstLetsGo) {
  TempDir dir;
  std::string path = dir.File("up.lck");
  // The lock is meant to hold between processes, so the rival is a forked child. It reports
  // through its exit status, since a failed EXPECT in the child would not reach the parent. _exit
  // keeps it from running the parent's cleanup.
  UploadLock mine;
  ASSERT_EQ(UploadLockTry(mine, path), kUploadLockHeld);
  pid_t pid = fork();
  if (pid == 0) {
    UploadLock other;
    _exit(UploadLockTry(other, path) == kUploadLockBusy ? 0 : 1);
  }
  int status = 0;
  // The child must be finished before the lock is released, or it could find the lock free.
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  UploadLockRelease(mine);
  pid = fork();
  if (pid == 0) {
    UploadLock other;
    _exit(UploadLockTry(other, path) == kUploadLockHeld ? 0 : 1);
  }
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A lock file that cannot be created gives a result distinct from busy, so a caller can tell a
  // useless wait from a useful one.
  EXPECT_EQ(UploadLockTry(mine, dir.File("no/such/dir/up.lck")), kUploadLockUnavailable);
}

}  // namespace
