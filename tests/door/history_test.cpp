// The history of the next-caller message as the door's save writes it: the
// last 100 generations kept, whole generations from processes saving at
// once, index lines that survive hostile names, and a history that cannot be
// written never costing the save.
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
#include "doorkit/callrecord.h"
#include "doorkit/history.h"
#include "doorkit/kitfixture.h"
#include "platform/dosfile.h"
#include "support/tempdir.h"

namespace {

// Runs the real save against two temporary directories, with slots 1 and 2 named, so each
// generation should hold a copy of both slots' files.
struct HistoryFixture : ::testing::Test {
  TempDir dir;       // slots and log
  TempDir doorDir;   // history/ and the slot lock
  void SetUp() override {
    kit::ResetKit();
    // Clears whatever an earlier test configured, other slot names included; the settings below
    // must therefore come after it.
    std::memset(&gConfig, 0, sizeof gConfig);
    gConfig.TextForeground = 15;
    gConfig.LogFile.Set(dir.File("orvel.log"));
    gConfig.OutputFile[0].Set(dir.File("one"));
    gConfig.OutputFile[1].Set(dir.File("two"));
    ConfigSetDirectory(doorDir.path + "/");
    gDoor.UserName = "Bob";
    gDoor.TimeLeft = 60;   // a save waiting for the slot lock still counts the caller's time
    for (auto& l : gMessageLines) l.clear();
  }
  // The temporary directory goes away with the fixture, so the configured path must not outlive
  // it.
  void TearDown() override { ConfigSetDirectory(""); }
  std::string Read(const std::string& path) { return FileText(path); }
  // Directory names are the number padded to six digits, 7 giving "000007/". The padding length is
  // unsigned, so n must not have more than six digits.
  std::string GenDir(long n) {
    std::string num = std::to_string(n);
    return doorDir.File("history/" + std::string(6 - num.size(), '0') + num) + "/";
  }
};

TEST_F(HistoryFixture, HundredAndOneSavesKeepTheLastHundred) {
  // Counting from 1 makes message i land in generation i, so the one that drops out after 101
  // saves is "message 1".
  for (int i = 1; i <= 101; ++i) {
    gMessageLines[0] = "message " + std::to_string(i);
    CreateMessageFiles();
  }
  std::vector<HistoryEntry> h = ReadHistory();
  ASSERT_EQ(h.size(), 100u);
  EXPECT_EQ(h.front().number, 2);
  EXPECT_EQ(h.back().number, 101);
  EXPECT_EQ(h.front().firstLine, "message 2");
  EXPECT_EQ(h.back().caller, "Bob");
  EXPECT_EQ(h.back().how, "typed");
  EXPECT_EQ(h.back().slots, (std::vector<int>{1, 2}));
  // Exactly the kept generations are on disk, with the index.
  EXPECT_EQ(DosListDirectory(doorDir.File("history")).size(), 101u);
  EXPECT_FALSE(DosIsDirectory(GenDir(1)));
  EXPECT_EQ(Read(GenDir(2) + "1.asc").find("message 2\r\n") != std::string::npos, true);
  // Files in a generation are named by slot number, not by output name: 2.ANS is the copy of
  // two.ANS.
  EXPECT_EQ(Read(GenDir(101) + "2.ANS"), Read(dir.File("two.ANS")));
  EXPECT_EQ(Read(GenDir(101) + "1.asc"), Read(dir.File("one.asc")));
}

// Processes saving at the same time: every generation is one process's
// message in both slots, the numbers run without a gap, and the slots hold
// the newest generation.
TEST_F(HistoryFixture, ConcurrentSavesGiveWholeGenerations) {
  // 36 saves in all, which stays under the limit of 100, so no generation is dropped and the count
  // can be checked exactly.
  constexpr int kWriters = 3, kSaves = 12;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      gDoor.UserName = "Writer" + std::to_string(w);
      for (int i = 0; i < kSaves; ++i) {
        gMessageLines[0] = "from writer " + std::to_string(w) + " save " + std::to_string(i);
        CreateMessageFiles();
      }
      // _exit ends the child without running destructors or the rest of the test program, so the
      // fixture's directories stay alone while the parent and the other writers use them.
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<HistoryEntry> h = ReadHistory();
  ASSERT_EQ(h.size(), static_cast<size_t>(kWriters * kSaves)) << Read(dir.File("orvel.log"));
  for (size_t i = 0; i < h.size(); ++i) {
    const HistoryEntry& e = h[i];
    EXPECT_EQ(e.number, static_cast<long>(i + 1));
    // "Writer" is six characters long, so "Writer2" gives "2". The first line must name the same
    // writer, which would fail if two processes' saves were mixed in one index line.
    std::string writer = e.caller.substr(6);
    EXPECT_EQ(e.firstLine.rfind("from writer " + writer + " save ", 0), 0u) << e.firstLine;
    std::string ans = Read(GenDir(e.number) + "1.ANS");
    EXPECT_NE(ans.find(e.caller + " Said:"), std::string::npos);
    EXPECT_NE(ans.find(e.firstLine), std::string::npos);
    EXPECT_EQ(Read(GenDir(e.number) + "2.ANS"), ans);
    EXPECT_NE(Read(GenDir(e.number) + "2.asc").find(e.firstLine), std::string::npos);
  }
  // Slots and index must agree on which save came last; a slot written outside the order of the
  // numbers would differ here.
  EXPECT_EQ(Read(dir.File("one.ANS")), Read(GenDir(h.back().number) + "1.ANS"));
  EXPECT_EQ(Read(dir.File("two.asc")), Read(GenDir(h.back().number) + "2.asc"));
}

// Each control byte becomes one question mark, so CR LF gives two. Tabs count as well, since they
// separate the fields of an index line.
TEST_F(HistoryFixture, IndexLinesHoldHostileNamesOnOneLine) {
  HistoryEntry e;
  e.number = 7;
  e.when = "2026-01-02 03:04:05";
  e.node = "node\t1";
  e.caller = "Evil\x1B[2J\r\nName";
  e.location = "Tab\tTown";
  e.how = "uploaded (ZMODEM)";
  e.firstLine = "line\x07 one";
  // Slot 10 checks that a two-digit number survives the comma-separated list.
  e.slots = {1, 10};
  std::string line = FormatHistoryLine(e);
  EXPECT_EQ(line.find_first_of("\r\n\x1B\x07"), std::string::npos) << line;
  HistoryEntry back;
  ASSERT_TRUE(ParseHistoryLine(line, back));
  EXPECT_EQ(back.number, 7);
  EXPECT_EQ(back.node, "node?1");
  EXPECT_EQ(back.caller, "Evil?[2J??Name");
  EXPECT_EQ(back.location, "Tab?Town");
  EXPECT_EQ(back.firstLine, "line? one");
  EXPECT_EQ(back.slots, (std::vector<int>{1, 10}));
  // Refused are an empty line, a number that is none, slot 11 (10 was accepted above), and a slot
  // list ending in a comma. The last three have all eight fields, so it is the content that fails.
  for (const char* bad : {"", "x\t\t\t\t\t\t\t", "1\ta\tb\tc\td\te\t11\tf", "1\ta\tb\tc\td\te\t1,\tf"})
    EXPECT_FALSE(ParseHistoryLine(bad, back)) << bad;
}

TEST_F(HistoryFixture, LeftoversOfACrashedSaveAreCleared) {
  gMessageLines[0] = "first";
  CreateMessageFiles();
  ASSERT_EQ(::mkdir(doorDir.File("history/.new-abc123").c_str(), 0700), 0);   // died while staging
  ASSERT_TRUE(WriteTextFile(doorDir.File("history/.new-abc123/1.ANS"), "half"));
  ASSERT_EQ(::mkdir(GenDir(2).c_str(), 0700), 0);                             // died before its index line
  ASSERT_TRUE(WriteTextFile(GenDir(2) + "1.ANS", "stale"));
  gMessageLines[0] = "second";
  CreateMessageFiles();
  std::vector<HistoryEntry> h = ReadHistory();
  ASSERT_EQ(h.size(), 2u);
  // Only the index decides the next number: generation 2 had a directory but no line, so the
  // second save takes 2 again and replaces the stale files.
  EXPECT_EQ(h.back().number, 2);
  EXPECT_EQ(Read(GenDir(2) + "1.ANS"), Read(dir.File("one.ANS")));
  EXPECT_FALSE(DosIsDirectory(doorDir.File("history/.new-abc123")));
  EXPECT_EQ(DosListDirectory(doorDir.File("history")).size(), 3u);   // two generations and the index
}

TEST_F(HistoryFixture, UnwritableHistoryNeverStopsTheSave) {
  // A plain file under the directory's name makes each path below it fail with "Not a directory",
  // the reason the log must give.
  ASSERT_TRUE(WriteTextFile(doorDir.File("history"), "a file where the directory should be"));
  gMessageLines[0] = "saved anyway";
  CreateMessageFiles();
  EXPECT_NE(Read(dir.File("one.asc")).find("saved anyway"), std::string::npos);
  EXPECT_NE(Read(dir.File("two.ANS")).find("saved anyway"), std::string::npos);
  std::string log = Read(dir.File("orvel.log"));
  EXPECT_NE(log.find(std::string(kHistoryTroubleLog) + "Not a directory"), std::string::npos) << log;
  EXPECT_NE(log.find("  ASCII File Created"), std::string::npos);
}

TEST_F(HistoryFixture, FirstTextLineOfAFoundMessage) {
  // The first case skips the said line and the empty line, then keeps leading blanks and drops
  // trailing ones. The third skips a row of line characters and removes colour codes. The box
  // bytes are a separate literal because the A of "Ann" would otherwise be read as part of the hex
  // escape \xBF.
  const struct {
    std::string asc, want;
  } cases[] = {
      {"\xDA\xC4\xBF" "Ann  Said:\r\n\r\n  hello there  \r\nmore\r\n", "  hello there"},
      {"Just a text file\r\n", "Just a text file"},
      {"\x1B[1;31m\xC4\xC4\r\n\x1B[0mred text\x1B[0m\r\n", "red text"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstMessageLine(c.asc), c.want) << c.asc;
}

}  // namespace
