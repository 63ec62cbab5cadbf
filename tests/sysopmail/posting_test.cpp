// The posting step: MSGTXT.TMP as the editor writes it, posted into each
// format through the door's argument list, and every outcome of a failure.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "config/config.h"
#include "msgbase/testbases.h"
#include "doorkit/callrecord.h"
#include "platform/clock.h"
#include "platform/storefile.h"
#include "support/smalldisk.h"
#include "sysopmail/posting.h"

using namespace testbases;

namespace {

// MSGTXT.TMP of a base of type 1 or 2 with From 2:5/7.1 and To 9.
const std::string kMsgTxt = std::string("\x01INTL 2:5/7.1 9\r") + "\x01MSGID 2:5/7.1\r\n" + "\x01PID ORVEL 3.2\r" +
                            "Hello sysop,\r\n" + "\r\n" + "  * an indented line\r\n" + "---  ORVEL v3.2   \r\n" +
                            " * Origin: The Test BBS\r\n";
// The same text without its three kludge lines. JAM stores those apart, while Hudson keeps them in
// front of these lines.
const std::vector<std::string> kTextLines = {"Hello sysop,", "", "  * an indented line", "---  ORVEL v3.2   ",
                                             " * Origin: The Test BBS"};

// A temporary current directory with a fixed clock and a log file.
class Posting : public ::testing::Test {
 protected:
  TempDir t;
  // Built from t.path, so it has to be declared after `t`.
  FreshBases b = MakeAll(t.path);
  char oldCwd[4096] = {};

  void SetUp() override {
    ASSERT_NE(::getcwd(oldCwd, sizeof oldCwd), nullptr);
    ASSERT_EQ(::chdir(t.path.c_str()), 0);
    // The dates expected below come from this moment: "03-05-24" and "14:07" in Hudson, "05 Mar 24
    // 14:07:09" in *.MSG, and 20240305-140709 in the names of kept files.
    ClockSetFixed({2024, 3, 5, 14, 7, 9, 0, 2}, false);
    gConfig.LogFile.Set(t.File("orvel.log"));
    ConfigSetDirectory(t.path + "/");   // the door's directory, for unsent/
    gDoor.UserName = "John Doe";
    // Each base starts with one message, so a posted one is messages[1] and a count of 1 means
    // that nothing was added.
    for (const std::string& id : {b.hudson, b.jam, b.fido}) ASSERT_EQ(PostOne(id, 1), 0);
  }
  void TearDown() override {
    // Clock, configuration and door record are global and would leak into later tests. The chdir
    // comes last because a failed ASSERT returns at once, and it leaves the directory before `t`
    // removes it.
    ClockUseReal();
    gConfig.LogFile.Set("");
    ConfigSetDirectory("");
    gDoor.UserName.clear();
    ASSERT_EQ(::chdir(oldCwd), 0);
  }

  void Post(uint8_t type, const std::string& path, uint8_t board = 1, const std::string& from = "2:5/7.1",
            const std::string& to = "9") {
    // Names and subject are odd on purpose: the tests expect "John  Doe", "The Sysop" and "re: my
    // question Now". The file name's case differs from MSGTXT.TMP on disk, so the lookup has to
    // ignore case.
    PostSysopMessage("msgtxt.TMP", "jOHN  doe", "the SYSOP", "re:_my_question Now", type, board, path, from, to);
  }
  std::string Log() {
    std::string s;
    ReadTextFile(t.File("orvel.log"), s);
    return s;
  }
  // Names in the current directory other than the bases, the log and unsent/.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> out;
    // Leaves out what the fixture itself puts here; the "sysop." prefix covers the files of the
    // JAM base.
    for (const std::string& n : DosListDirectory(t.path))
      if (n != "hmb" && n.rfind("sysop.", 0) != 0 && n != "netmail" && n != "orvel.log" && n != "unsent")
        out.push_back(n);
    return out;
  }
  // The kept texts in unsent/.
  std::vector<std::string> Kept() { return DosListDirectory(t.File("unsent")); }
};

TEST_F(Posting, HudsonMessageAsTheDoorSendsIt) {
  WriteTextFile(t.File("MSGTXT.TMP"), kMsgTxt);
  Post(1, t.File("hmb"));
  EXPECT_FALSE(Exists(t.File("MSGTXT.TMP")));
  BaseReport r = Check(b.hudson);
  EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
  ASSERT_EQ(r.messages.size(), 2u);
  const StoredMessage& m = r.messages[1];
  EXPECT_EQ(m.from, "John  Doe");
  EXPECT_EQ(m.to, "The Sysop");
  EXPECT_EQ(m.subject, "re: my question Now");
  EXPECT_EQ(m.attr, 0x48u);  // private, local, not marked for export
  EXPECT_EQ(m.date, "03-05-24");
  EXPECT_EQ(m.time, "14:07");
  // Hudson has no room for the point, so 2:5/7.1 comes back as 2:5/7.0. The recipient "9" takes
  // zone 2 and net 5 from the sender.
  EXPECT_EQ(m.orig, (FidoAddress{2, 5, 7, 0}));
  EXPECT_EQ(m.dest, (FidoAddress{2, 5, 9, 0}));
  std::vector<std::string> lines = {"\x01INTL 2:5/7.1 9", "\x01MSGID 2:5/7.1", "\x01PID ORVEL 3.2"};
  lines.insert(lines.end(), kTextLines.begin(), kTextLines.end());
  EXPECT_EQ(m.lines, lines);
  // A successful post writes nothing to the log.
  EXPECT_EQ(Log(), "");
}

TEST_F(Posting, JamMessageKeepsKludgesAsSubfields) {
  WriteTextFile(t.File("MSGTXT.TMP"), kMsgTxt);
  // For JAM the path ends in the base name without an extension, not in a directory.
  Post(2, t.File("sysop"));
  EXPECT_FALSE(Exists(t.File("MSGTXT.TMP")));
  BaseReport r = Check(b.jam);
  EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
  ASSERT_EQ(r.messages.size(), 2u);
  const StoredMessage& m = r.messages[1];
  EXPECT_EQ(m.lines, kTextLines);
  EXPECT_EQ(m.attr, 0x5u);
  // This is 2024-03-05 14:07:09 counted as if the local time were UTC: 19787 days * 86400 + 50829
  // seconds.
  EXPECT_EQ(m.dateWritten, 1709647629u);
  // The order counts, as whole vectors are compared. The addresses, MSGID and PID become subfields
  // of their own, with the recipient completed to 2:5/9. INTL appears neither here nor in the
  // text.
  std::vector<std::pair<uint16_t, std::string>> want = {{2, "John  Doe"}, {3, "The Sysop"},
                                                        {6, "re: my question Now"}, {0, "2:5/7.1"},
                                                        {1, "2:5/9"}, {4, "2:5/7.1"}, {7, "ORVEL 3.2"}};
  EXPECT_EQ(m.subfields, want);
}

TEST_F(Posting, FidoMessageKeepsPointsAndSeconds) {
  // The name on disk is all lower case this time, and Post still has to find it.
  WriteTextFile(t.File("msgtxt.tmp"), "\x01INTL 9 2:5/7.1\r\x01MSGID 2:5/7.1\r\nline\r\n");
  Post(3, t.File("netmail"));
  EXPECT_FALSE(Exists(t.File("msgtxt.tmp")));
  BaseReport r = Check(b.fido);
  EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
  ASSERT_EQ(r.messages.size(), 2u);
  const StoredMessage& m = r.messages[1];
  EXPECT_EQ(m.fileName, "3.msg");
  EXPECT_EQ(m.from, "John  Doe");
  // 0x0101 is the 0x0100 that SwitchRules sees without /P, plus the 1 that /P adds.
  EXPECT_EQ(m.attr, 0x0101u);
  EXPECT_EQ(m.date, "05 Mar 24  14:07:09");
  // Unlike Hudson, *.MSG keeps the sender's point 1. The recipient gave none and gets 0, not the
  // sender's.
  EXPECT_EQ(m.orig, (FidoAddress{2, 5, 7, 1}));
  EXPECT_EQ(m.dest, (FidoAddress{2, 5, 9, 0}));
  EXPECT_EQ(m.lines, (std::vector<std::string>{"\x01INTL 9 2:5/7.1", "\x01MSGID 2:5/7.1", "line"}));
}

// A missing text is a normal case, for example after an aborted edit: nothing is posted, kept or
// logged.
TEST_F(Posting, NoTextFileDoesNothing) {
  Post(1, t.File("hmb"));
  EXPECT_EQ(Check(b.hudson).messages.size(), 1u);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(Log(), "");
}

// Cases where the area cannot take the message: the text is kept under a
// name of its own, logged, and MSGTXT.TMP is gone.
TEST_F(Posting, UnpostedTextIsKeptAndLogged) {
  // Boards 0 and 201 lie just outside the range 1 to 200. A JAM path ends in a base name, so the
  // directory reported missing is its parent.
  struct Case {
    const char* what;
    uint8_t type;
    std::string path;
    uint8_t board;
    std::string reason;  // as the log line gives it
  } cases[] = {
      {"base type 0", 0, t.File("hmb"), 1, "no message base configured"},
      {"base type 4", 4, t.File("hmb"), 1, "no message base configured"},
      {"missing Hudson directory", 1, t.File("nothere"), 1, "no directory " + t.File("nothere/")},
      {"Hudson board 0", 1, t.File("hmb"), 0, "bad area identifier \"h000" + t.File("hmb/") + "\""},
      {"Hudson board 201", 1, t.File("hmb"), 201, "bad area identifier \"h201" + t.File("hmb/") + "\""},
      {"missing JAM directory", 2, t.File("nothere/other"), 1, "no directory " + t.File("nothere")},
      {"missing *.MSG directory", 3, t.File("nothere"), 1, "no directory " + t.File("nothere/")},
  };
  // unsent/ is not emptied between the cases, so it must hold one more file after each.
  int kept = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTextFile(t.File("MSGTXT.TMP"), kMsgTxt);
    Post(c.type, c.path, c.board);
    EXPECT_FALSE(Exists(t.File("MSGTXT.TMP")));
    EXPECT_TRUE(Leftovers().empty());
    std::vector<std::string> left = Kept();
    ASSERT_EQ(left.size(), static_cast<size_t>(++kept));
    std::string node = StoreCurrentDirectoryName();
    std::string newest;
    for (const std::string& n : left) {
      // The clock stands still, so the names of all cases share this prefix. The growing count
      // shows that no file replaced an earlier one.
      EXPECT_EQ(n.rfind("20240305-140709-" + node + "-sysopmsg", 0), 0u) << n;
      std::string body;
      ReadTextFile(t.File("unsent/" + n), body);
      EXPECT_EQ(body.rfind("Caller: John Doe\r\n", 0), 0u) << body;
      // The file opens with the caller and ends with the text byte for byte; what stands between
      // is not checked.
      EXPECT_EQ(body.substr(body.size() - kMsgTxt.size()), kMsgTxt);
      // Despite its name, `newest` picks up a kept file that the log does not mention, so it must
      // stay empty.
      if (Log().find(t.File("unsent/" + n)) == std::string::npos) newest = n;
    }
    EXPECT_EQ(newest, "");  // every kept file is named in the log
    EXPECT_NE(Log().find("Sysop message could not be posted (" + c.reason + "); text kept in "), std::string::npos)
        << Log();
  }
  std::string log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kept + 1);  // plus the created-at line
  // Only the message from SetUp may be in each base.
  for (const std::string& id : {b.hudson, b.jam, b.fido}) EXPECT_EQ(Check(id).messages.size(), 1u);
}

// A post that fails on a full disk logs the errno text as its reason and
// keeps the text (outside the full disk).
TEST_F(Posting, FullDiskLogsTheReasonAndKeepsTheText) {
  std::string disk = t.File("disk");
  ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
  WriteTextFile(t.File("MSGTXT.TMP"), kMsgTxt);
  // The three functions make an empty Hudson base on the small disk, post into it, and check that
  // the failed post left no message behind. Log and unsent/ are in `t`, outside that disk.
  DiskTrialResult res = RunWithDiskTrouble(
      disk, kDiskFull, [&] { MakeHudsonBase(disk + "/hmb"); }, [&] { Post(1, disk + "/hmb"); },
      [&] { return Check("h001" + disk + "/hmb").messages.empty(); });
  if (!res.supported) GTEST_SKIP() << "mounting a tmpfs needs root";
  EXPECT_EQ(res.actionExit, 0);
  EXPECT_TRUE(res.checkPassed);
  EXPECT_NE(Log().find("Sysop message could not be posted (write MSGTXT.BBS: No space left on device); text kept in "),
            std::string::npos)
      << Log();
  std::vector<std::string> left = Leftovers();
  // The mount point is this test's own directory, so it doesn't count as a leftover.
  left.erase(std::remove(left.begin(), left.end(), "disk"), left.end());
  EXPECT_TRUE(left.empty());
  ASSERT_EQ(Kept().size(), 1u);
  std::string kept;
  ReadTextFile(t.File("unsent/" + Kept()[0]), kept);
  EXPECT_EQ(kept.substr(kept.size() - kMsgTxt.size()), kMsgTxt);
}

// Open descriptors of this process on files under `dir`.
int OpenFilesUnder(const std::string& dir) {
  int n = 0;
  for (const std::string& fd : DosListDirectory("/proc/self/fd")) {
    char target[4096];
    // readlink adds no NUL, so the string is built from the returned length. A descriptor already
    // closed again gives -1 and is not counted.
    ssize_t len = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
    if (len > 0 && std::string(target, len).rfind(dir, 0) == 0) ++n;
  }
  return n;
}

TEST_F(Posting, FailedWriteKeepsTheTextAndLetsGoOfTheBase) {
  // 35 bytes are less than one record of this index, so it counts as 0 records against 1 in MSGIDX
  // and MSGHDR, as the log line below says.
  ASSERT_EQ(::truncate(t.File("hmb/MSGTOIDX.BBS").c_str(), 35), 0);  // the append refuses this base
  WriteTextFile(t.File("MSGTXT.TMP"), kMsgTxt);
  Post(1, t.File("hmb"));
  EXPECT_FALSE(Exists(t.File("MSGTXT.TMP")));
  ASSERT_EQ(Kept().size(), 1u);
  EXPECT_NE(Log().find("text kept in " + t.File("unsent/" + Kept()[0])), std::string::npos);
  EXPECT_NE(Log().find("(MSGIDX 1, MSGTOIDX 0, MSGHDR 1 records)"), std::string::npos) << Log();  // the finding
  EXPECT_EQ(OpenFilesUnder(t.File("hmb")), 0);
  // Another node can take the lock at once.
  int rc = InChild([&] {
    int fd = ::open(t.File("hmb/MSGINFO.BBS").c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_start = 407;
    fl.l_len = 1;
    return ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(Posting, SuccessfulPostLeavesNoFileOpen) {
  // Types 1 and 3 take a directory, type 2 a base name.
  for (uint8_t type : {1, 2, 3}) {
    WriteTextFile(t.File("MSGTXT.TMP"), kMsgTxt);
    Post(type, type == 1 ? t.File("hmb") : type == 2 ? t.File("sysop") : t.File("netmail"));
  }
  // Checking the whole of t.path covers the log and the text file as well as the three bases.
  EXPECT_EQ(OpenFilesUnder(t.path), 0);
  EXPECT_TRUE(Leftovers().empty());
  for (const std::string& id : {b.hudson, b.jam, b.fido}) EXPECT_EQ(Check(id).messages.size(), 2u);
}

// Hudson gives "h", the board in three digits and the directory, so board 7 in /bbs/msg is
// "h007/bbs/msg/". A missing final slash is added for Hudson and *.MSG, but not for JAM, whose
// path may end in a base name, nor for an empty path. Types 0 and 4 give an empty identifier.
TEST(AreaId, BuiltFromTheConfiguration) {
  struct Case {
    uint8_t type, area;
    std::string path, id;
  } cases[] = {
      {1, 7, "/bbs/msg", "h007/bbs/msg/"},     {1, 45, "/bbs/msg/", "h045/bbs/msg/"},
      {1, 123, "/bbs/msg", "h123/bbs/msg/"},   {1, 200, "/bbs/msg", "h200/bbs/msg/"},
      {1, 1, "", "h001/"},                     {2, 0, "/bbs/jam/sysop", "j/bbs/jam/sysop"},
      {2, 3, "/bbs/jam/", "j/bbs/jam/"},       {3, 0, "/bbs/net", "f/bbs/net/"},
      {3, 0, "/bbs/net/", "f/bbs/net/"},       {3, 0, "", "f/"},
      {0, 1, "/bbs", ""},                      {4, 1, "/bbs", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AreaIdentifier(c.type, c.area, c.path), c.id) << c.path;
}

// Posts `text` with the given switches into the *.MSG area and returns the
// stored message (the text file must be gone afterwards).
StoredMessage ImportOne(const TempDir& t, std::vector<std::string> args, const std::string& text = "x\r") {
  WriteTextFile(t.File("in.txt"), text);
  // The value of /A is an area identifier as AreaIdentifier builds it, here "f" and the directory.
  args.push_back("/Af" + t.File("netmail"));
  args.push_back("in.txt");  // the last name given is the one posted
  ImportMessageFiles(args);
  EXPECT_FALSE(Exists(t.File("in.txt")));
  BaseReport r = Check("f" + t.File("netmail"));
  EXPECT_TRUE(r.errors.empty()) << FormatReport(r);
  // An empty message makes the caller's comparisons fail, where back() on an empty vector would be
  // undefined.
  return r.messages.empty() ? StoredMessage{} : r.messages.back();
}

TEST_F(Posting, AddressesTakeTheirMissingPartsFromTheDefaults) {
  // Missing sender parts become 0. The recipient takes missing zone, net and node from the sender
  // but never the point: with 2:5/7.1, "" gives 2:5/7.0 and "3:" gives 3:5/7.0. A part that is no
  // number, or is above 65535, counts as 0, so "3:x/6" is 3:0/6 and "99999:1/1" is 0:1/1. Blanks
  // and the "@" domain are dropped.
  struct Case {
    std::string o, d;
    FidoAddress orig, dest;
  } cases[] = {
      {"2:5/7.1", "9", {2, 5, 7, 1}, {2, 5, 9, 0}},
      {"2:5/7.1", "", {2, 5, 7, 1}, {2, 5, 7, 0}},
      {"1:2/3@fidonet", "4/5", {1, 2, 3, 0}, {1, 4, 5, 0}},
      {" 2 : 5 / 7 . 1 ", "3:x/6", {2, 5, 7, 1}, {3, 0, 6, 0}},
      {"", "", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"99999:1/1", ".5", {0, 1, 1, 0}, {0, 1, 1, 5}},
      {"2:5/7.1", "3:", {2, 5, 7, 1}, {3, 5, 7, 0}},
      {"65535:65535/65535.65535", "1:1/1.1", {65535, 65535, 65535, 65535}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.o + " / " + c.d);
    StoredMessage m = ImportOne(t, {"/FA", "/TB", "/SC", "/O" + c.o, "/D" + c.d});
    EXPECT_EQ(m.orig, c.orig);
    EXPECT_EQ(m.dest, c.dest);
  }
}

TEST_F(Posting, NamesInNameCaseAndUnderscoresAsBlanks) {
  // A letter is raised after any byte that is not a plain letter, be it a blank, apostrophe,
  // hyphen, digit or 0x82, and lowered elsewhere, so "mcDONALD" becomes "Mcdonald". The literal is
  // split after \x82 because a following "d" would be read as another hex digit.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"JOHN_o'NEIL", "John O'Neil"}, {"mcDONALD", "Mcdonald"},  {"jOHN__doe", "John  Doe"},
      {"John_Doe", "John Doe"},       {"a1b-c\x82" "d", "A1B-C\x82" "D"}, {"", ""},
  };
  for (const Case& c : cases) {
    StoredMessage m = ImportOne(t, {"/F" + c.in, "/T" + c.in, "/Sa_b_C"});
    EXPECT_EQ(m.from, c.out) << c.in;
    EXPECT_EQ(m.to, c.out) << c.in;
    // The subject only has its underscores turned into blanks; its case stays.
    EXPECT_EQ(m.subject, "a b C");
  }
}

TEST_F(Posting, SwitchRules) {
  // Either switch character and letter case; values cut to their widths; an
  // unknown switch is ignored; the last file name counts; no /P, not private.
  StoredMessage m = ImportOne(t, {"-f" + std::string(60, 'n'), "/t" + std::string(30, 'm'), "/x ignored",
                                  "-s" + std::string(120, 's')});
  EXPECT_EQ(m.from, "N" + std::string(34, 'n'));  // 50 kept, then the format's 35
  EXPECT_EQ(m.attr, 0x0100u);
  EXPECT_EQ(m.subject.size(), 71u);
  WriteTextFile(t.File("first.txt"), "first\r");
  // ImportOne adds in.txt after these arguments, so first.txt is neither posted nor deleted.
  m = ImportOne(t, {"first.txt", "/P", "/FA", "/TB", "/SC"}, "second\r");
  EXPECT_EQ(m.lines, (std::vector<std::string>{"second"}));
  EXPECT_EQ(m.attr, 0x0101u);
  EXPECT_TRUE(Exists(t.File("first.txt")));
}

TEST_F(Posting, LineReaderEndsLinesAtCrOnly) {
  // LF and 0x1A are dropped without ending anything, so "a\nb\r" reads as "ab" and "\nc\x1a\r" as
  // "c"; the next CR alone is an empty line. The 300 x's are cut at 255, leaving 45, and "last"
  // counts without a CR.
  std::string text = std::string("a\nb\r\nc\x1a\r\r") + std::string(300, 'x') + "\rlast";
  StoredMessage m = ImportOne(t, {"/FA", "/TB", "/SC"}, text);
  std::vector<std::string> want = {"ab", "c", "", std::string(255, 'x'), std::string(45, 'x'), "last"};
  EXPECT_EQ(m.lines, want);
}

TEST_F(Posting, WildcardPostsEveryMatchingFile) {
  WriteTextFile(t.File("a.txt"), "one\r");
  WriteTextFile(t.File("B.TXT"), "two\r");
  ::mkdir(t.File("c.txt").c_str(), 0755);
  // The pattern is relative, so it relies on the chdir in SetUp. It has to match B.TXT in spite of
  // the case and pass over c.txt, which is a directory.
  ImportMessageFiles({"*.txt", "/FA", "/TB", "/SC", "/Af" + t.File("netmail")});
  EXPECT_FALSE(Exists(t.File("a.txt")));
  EXPECT_FALSE(Exists(t.File("B.TXT")));
  EXPECT_TRUE(Exists(t.File("c.txt")));
  // One message from SetUp and the two posted files.
  EXPECT_EQ(Check(b.fido).messages.size(), 3u);
}

}  // namespace
