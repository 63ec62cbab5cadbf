/*
 * Checks the log writer against real files in a temporary directory: the stamp formats, the
 * created-at line, the cut and escaping of messages, and the behaviour on failing writes. The Log
 * fixture points gConfig.LogFile into that directory, tests that compare whole lines fix the
 * clock, and Contents reads the result back. Cases where WriteLog ends the process run under
 * EXPECT_EXIT, while the short-write and shared-log tests fork children of their own and wait for
 * them before reading.
 */
#include "config/log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "config/config.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "support/tempdir.h"

namespace {

LocalDateTime At(int y, int mo, int d, int h, int mi, int s) {
  LocalDateTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return t;
}

struct Log : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    // SetDefaults also sets LogFile, so the path into the temporary directory has to come after
    // it.
    SetDefaults();
    gConfig.LogFile.Set(dir.File("ORVEL.LOG"));
  }
  // A clock fixed by one test would otherwise still hold in the next.
  void TearDown() override { ClockUseReal(); }
  std::string Contents() {
    std::string s;
    ReadTextFile(dir.File("ORVEL.LOG"), s);
    return s;
  }
};

TEST(LogStamp, DateAndTimeFormats) {
  // The hour has no leading zero while minutes and seconds have two digits; the date is
  // day-month-year with two digits each, so 2000 gives "00".
  struct Case {
    LocalDateTime t;
    const char* date;
    const char* time;
  } cases[] = {
      {At(2001, 2, 1, 9, 5, 3), "01-02-01", "9:05:03"},
      {At(1998, 12, 21, 9, 5, 7), "21-12-98", "9:05:07"},
      {At(2026, 3, 1, 0, 0, 10), "01-03-26", "0:00:10"},
      {At(2000, 1, 9, 14, 5, 7), "09-01-00", "14:05:07"},
      {At(2099, 10, 31, 23, 59, 59), "31-10-99", "23:59:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogDate(c.t), c.date);
    EXPECT_EQ(LogTime(c.t), c.time);
  }
}

TEST_F(Log, FirstLineTellsWhenTheLogWasCreated) {
  ClockSetFixed(At(1998, 12, 21, 9, 5, 7), false);
  WriteLog("\xFE ORVEL Starting");
  // The clock moves on between the calls to show that each line takes its own time and that the
  // second call adds no created-at line.
  ClockSetFixed(At(2001, 2, 1, 0, 0, 10), false);
  WriteLog("  User Reads current message");
  EXPECT_EQ(Contents(),
            "ORVEL Log Created at :21-12-98 9:05:07\r\n"
            "21-12-98 9:05:07 >\xFE ORVEL Starting\r\n"
            "01-02-01 0:00:10 >  User Reads current message\r\n");
}

TEST_F(Log, ExistingLogInAnotherCaseIsAppendedTo) {
  WriteTextFile(dir.File("orvel.log"), "old\r\n");
  ClockSetFixed(At(2001, 2, 1, 9, 5, 3), false);
  WriteLog("x");
  std::string s;
  ReadTextFile(dir.File("orvel.log"), s);
  EXPECT_EQ(s, "old\r\n01-02-01 9:05:03 >x\r\n");
  EXPECT_EQ(Contents(), "");  // no second file
}

TEST_F(Log, EmptyLogFileNameWritesNothing) {
  gConfig.LogFile.Set("");
  WriteLog("nothing");
  EXPECT_TRUE(DosListDirectory(dir.path).empty());
}

TEST_F(Log, MessageIsCutAt255Characters) {
  ClockSetFixed(At(2001, 2, 1, 9, 5, 3), false);
  // An existing file, even an empty one, gets no created-at line, so the expected text is the
  // single entry. The limit of 255 counts the message alone, without the stamp.
  WriteTextFile(dir.File("ORVEL.LOG"), "");
  WriteLog(std::string(300, 'm'));
  EXPECT_EQ(Contents(), "01-02-01 9:05:03 >" + std::string(255, 'm') + "\r\n");
}

TEST_F(Log, MissingDirectoryEndsWithTheRunTimeError) {
  gConfig.LogFile.Set(dir.File("nodir/ORVEL.LOG"));
  EXPECT_EXIT(WriteLog("x"), ::testing::ExitedWithCode(3), "Runtime error 3: .*nodir/ORVEL.LOG");
}

// Caller and drop-file text reach the log only as printable characters.
TEST_F(Log, ControlBytesAreShownAsVisibleEscapes) {
  ClockSetFixed(At(2001, 2, 1, 9, 5, 3), false);
  WriteTextFile(dir.File("ORVEL.LOG"), "");
  // Control bytes below 0x20 become a caret and the byte plus 0x40 (0x1B gives "^["), and 0x7F
  // gives "^?". The bytes 0x9B to 0x9D become "M-^" and the byte minus 0x40, so 0x9B gives "M-^[".
  // The literal is split after \x9b because the digits 31 would otherwise be read as part of the
  // hex escape.
  struct Case {
    std::string in, shown;
  } cases[] = {
      {"Night\x1b]2;owned\x07Owl", "Night^[]2;owned^GOwl"},
      {"a\rb\nc\x7f", "a^Mb^Jc^?"},
      {"csi \x9b" "31m osc \x9d st \x9c", "csi M-^[31m osc M-^] st M-^\\"},
      {"\xFE ORVEL Starting \xC9\xFF", "\xFE ORVEL Starting \xC9\xFF"},   // CP437 text stays
  };
  std::string want;
  for (const Case& c : cases) {
    WriteLog(c.in);
    want += "01-02-01 9:05:03 >" + c.shown + "\r\n";
  }
  EXPECT_EQ(Contents(), want);
}

// A link planted in the node directory in place of the log is not followed.
TEST_F(Log, SymbolicLinkInPlaceOfTheLogIsNotFollowed) {
  WriteTextFile(dir.File("victim"), "keep\n");
  ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("ORVEL.LOG").c_str()), 0);
  // Any non-zero code is accepted, but it must be a regular exit and not death by a signal.
  EXPECT_EXIT(WriteLog("x"), [](int st) { return WIFEXITED(st) && WEXITSTATUS(st) != 0; }, "Runtime error .*ORVEL.LOG");
  std::string s;
  ReadTextFile(dir.File("victim"), s);
  EXPECT_EQ(s, "keep\n");
}

// A write that stops short (the disk fills) leaves no torn line behind.
TEST_F(Log, ShortWriteLeavesNoTornLine) {
  WriteTextFile(dir.File("ORVEL.LOG"), "old\r\n");
  pid_t pid = fork();
  if (pid == 0) {
    // By default the signal for exceeding the file size limit kills the process; ignored, it lets
    // the write come back short or with an error, which is the case under test.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{10, 10};   // the next write stops after 5 of its bytes
    setrlimit(RLIMIT_FSIZE, &lim);
    WriteLog("a line that does not fit");
    // _exit skips destructors, so the child doesn't remove the directory the parent still uses.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Contents(), "old\r\n");
  // The limit applied to the child only, so this write goes through and would expose leftover
  // bytes of the failed line.
  WriteLog("next");
  EXPECT_EQ(Contents().substr(0, 5), "old\r\n");
  EXPECT_EQ(Contents().find("not fit"), std::string::npos);
}

// Several doors share one log: every line stays whole and there is exactly
// one created-at line.
TEST_F(Log, ConcurrentWritersProduceWholeLinesOnly) {
  // No log exists yet, so the writers also compete to create it.
  constexpr int kWriters = 8, kLines = 200;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < kLines; ++i) {
        std::ostringstream msg;
        msg << "  node " << w << " line " << i << " " << std::string(40 + (i * 7 + w) % 120, 'a' + w);
        WriteLog(msg.str());
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string s = Contents();
  std::map<int, int> next;  // per node, the next line number expected
  int created = 0, events = 0;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << "unterminated line at " << pos;
    std::string line = s.substr(pos, end - pos);
    pos = end + 2;
    if (line.rfind("ORVEL Log Created at :", 0) == 0) {
      ++created;
      continue;
    }
    // The stamp's '>' is followed directly by the message, whose own two leading spaces make up
    // the rest of this mark.
    size_t mark = line.find(" >  node ");
    ASSERT_NE(mark, std::string::npos) << line;
    int w = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str() + mark, " >  node %d line %d", &w, &i), 2) << line;
    // The filler holds no space, so the last space on the line marks its start; a mixed or
    // shortened line fails the comparison.
    std::string tail = line.substr(line.rfind(' ') + 1);
    EXPECT_EQ(tail, std::string(40 + (i * 7 + w) % 120, 'a' + w)) << line;
    // Lines of different nodes may interleave, but those of one node must keep their order without
    // gaps or repeats. A node not seen before starts at 0 in the map.
    EXPECT_EQ(i, next[w]) << "node " << w;
    next[w] = i + 1;
    ++events;
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(events, kWriters * kLines);
}

}  // namespace
