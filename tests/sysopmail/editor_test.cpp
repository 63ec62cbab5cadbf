// The sysop message editor: what MSGTXT.TMP holds for each base type and
// address combination, the header rules, line numbering and the 70-line end.
#include "sysopmail/sysopmessage.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "doorkit/kitfixture.h"
#include "platform/dosfile.h"
#include "support/tempdir.h"

#include <algorithm>

namespace {

// Makes `d` the current directory for one scope, because the editor writes MSGTXT.TMP there.
// Declare it after the TempDir: it is then destroyed first and leaves the directory before that is
// removed.
struct InDir {
  char old[4096];
  explicit InDir(const std::string& d) {
    // An empty path makes the chdir in the destructor fail, so the problem is reported there.
    if (!getcwd(old, sizeof old)) old[0] = 0;
    if (chdir(d.c_str()) != 0) ADD_FAILURE() << d;
  }
  ~InDir() {
    if (chdir(old) != 0) ADD_FAILURE() << old;
  }
};

class SysopEditorTest : public kit::AnsiCallTest {
 protected:
  void SetUp() override {
    kit::AnsiCallTest::SetUp();
    PcWindow(1, 1, 80, 24);   // row 25 is the status line
  }
  // Types `first` now and `second` 150 ms later (after an ESC has been taken alone).
  void TypeInTwoSteps(kit::Caller& c, const std::string& first, const std::string& second) {
    c.Type(first);
    int fd = c.peer;
    // The thread gets its own copies of descriptor and text, since the caller's strings may be
    // gone by the time it writes. Use this once per test: assigning to a thread that is still
    // joinable terminates the program.
    typer = std::thread([fd, second] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      ssize_t r = write(fd, second.data(), second.size());
      (void)r;
    });
  }
  void TearDown() override {
    // Destroying a joinable thread would also terminate the program.
    if (typer.joinable()) typer.join();
  }
  std::thread typer;
};

// Pins the exact line ends: INTL and PID end in CR alone, MSGID and the text lines in CR LF. An
// empty kludge field drops its line, while a single blank keeps INTL. An empty origin drops both
// the tear line and the Origin line.
TEST(SysopMessageText, KludgesTextTearAndOrigin) {
  std::string lines[] = {"Hello", ""};
  struct Case {
    const char* name;
    SysopKludges k;
    const char* origin;
    std::string expected;
  } cases[] = {
      {"netmail pair turned round",
       {"B A", "A", "ORVEL 3.2 Linux", " ORVEL v3.2   "},
       "My BBS",
       "\x01INTL B A\r\x01MSGID A\r\n\x01PID ORVEL 3.2 Linux\rHello\r\n\r\n---  ORVEL v3.2   \r\n * Origin: My BBS\r\n"},
      {"no From address: PID only",
       {"", "", "ORVEL 3.2 Linux", " ORVEL v3.2   "},
       "",
       "\x01PID ORVEL 3.2 Linux\rHello\r\n\r\n"},
      {"netmail without addresses keeps the blank",
       {" ", "", "P", " ORVEL v3.2   "},
       "",
       "\x01INTL  \r\x01PID P\rHello\r\n\r\n"},
  };
  for (auto& c : cases) EXPECT_EQ(SysopMessageFileText(c.k, lines, 2, c.origin), c.expected) << c.name;
}

TEST_F(SysopEditorTest, TypedLinesUpToEscAreSaved) {
  TempDir dir;
  InDir in(dir.path);
  kit::Caller caller;
  gSysopKludges = {"2:5/7 2:5/9", "2:5/7", "ORVEL 3.2 Linux", " ORVEL v3.2   "};
  // ESC ends the input and brings up the save question. The "x" is no answer to it and is passed
  // over, then "s" saves; neither letter reaches the file.
  TypeInTwoSteps(caller, "first line\rsecond\x1b", "xs");
  EditSysopMessage("Origin text");
  EXPECT_EQ(FileText(dir.File("MSGTXT.TMP")),
            "\x01INTL 2:5/7 2:5/9\r\x01MSGID 2:5/7\r\n\x01PID ORVEL 3.2 Linux\r"
            "first line\r\nsecond\r\n---  ORVEL v3.2   \r\n * Origin: Origin text\r\n");
  // Line numbers: one digit, a blank and ":", text from column 4.
  EXPECT_EQ(kit::ScreenRow(4).substr(0, 14), "1 :first line ");
  // The "(" stands in column 3, straight above the ":" of the text rows.
  EXPECT_EQ(kit::ScreenRow(3).substr(2, 4), "(---");
}

TEST_F(SysopEditorTest, AbortWritesNothing) {
  TempDir dir;
  InDir in(dir.path);
  kit::Caller caller;
  // Here the answer is "a", so the line already typed is thrown away.
  TypeInTwoSteps(caller, "text\x1b", "a");
  EditSysopMessage("");
  EXPECT_FALSE(DosIsFile(dir.File("MSGTXT.TMP")));
}

TEST_F(SysopEditorTest, SeventyLinesEndTheInput) {
  TempDir dir;
  InDir in(dir.path);
  kit::Caller caller;
  std::string typed;
  for (int i = 1; i <= 70; ++i) typed += "l" + std::to_string(i) + "\r";
  // The 71st line never starts: "S" answers the save question.
  typed += "S";
  caller.Type(typed);
  gSysopKludges = {"", "", "", ""};
  EditSysopMessage("");
  std::string text = FileText(dir.File("MSGTXT.TMP"));
  // Empty kludges and an empty origin add no line feeds, so the count is that of the text lines
  // alone.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 70);
  EXPECT_EQ(text.substr(text.size() - 5), "l70\r\n");
  // Two-digit numbers are followed directly by the ":" at column 3.
  std::string sent = caller.Sent();
  EXPECT_NE(sent.find("70\x1b[24;3H:"), std::string::npos);
}

TEST_F(SysopEditorTest, FullLineEndsItselfAndTheNextCharacterStartsTheNextLine) {
  TempDir dir;
  InDir in(dir.path);
  kit::Caller caller;
  // A line holds 70 characters. The "y" is the 71st, typed without a CR, and must open line two
  // with nothing lost or doubled.
  TypeInTwoSteps(caller, std::string(70, 'x') + "y\x1b", "s");
  gSysopKludges = {"", "", "", ""};
  EditSysopMessage("");
  EXPECT_EQ(FileText(dir.File("MSGTXT.TMP")), std::string(70, 'x') + "\r\ny\r\n");
}

TEST_F(SysopEditorTest, EmptySubjectPostsNothing) {
  TempDir dir;
  InDir in(dir.path);
  kit::Caller caller;
  // Both names are passed in, so the only prompt left is the subject, and a bare CR leaves it
  // empty.
  caller.Type("\r");
  SendMessageToSysop("Night Owl", "Big Chief", dir.path + "/", "", "2:5/7", "2:5/9", 3, 1);
  EXPECT_FALSE(DosIsFile(dir.File("MSGTXT.TMP")));
  std::string sent = caller.Sent();
  EXPECT_NE(sent.find("From   :"), std::string::npos);
  EXPECT_NE(sent.find("Night Owl"), std::string::npos);
  EXPECT_NE(sent.find("Big Chief"), std::string::npos);
  // The editor's own prompt must not have been sent.
  EXPECT_EQ(sent.find("Edit text"), std::string::npos);
}

TEST_F(SysopEditorTest, EmptyNamesAreAskedFor) {
  TempDir dir;
  InDir in(dir.path);
  kit::Caller caller;
  // Sender, recipient, then an empty subject.
  caller.Type("Me\rYou\r\r");
  SendMessageToSysop("", "", dir.path + "/", "", "", "", 2, 1);
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 10), "          ") << "screen cleared after the header";
  std::string sent = caller.Sent();
  // Column 9 follows an eight-character label such as "From   :". The screen is cleared
  // afterwards, so the prompts are looked for in the bytes sent.
  EXPECT_NE(sent.find("\x1b[1;9H"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[2;9H"), std::string::npos);
  EXPECT_NE(sent.find("Me"), std::string::npos);
  EXPECT_NE(sent.find("You"), std::string::npos);
}

}  // namespace
