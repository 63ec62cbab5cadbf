// The verifier finds every kind of damage it is meant to, in each format, and
// the msgbase-check tool reports it through its exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "msgbase/testbases.h"

using namespace testbases;

namespace {

// Changes `n` bytes of a file at `off` (negative: from the end).
void Patch(const std::string& path, long off, const std::string& bytes) {
  // The file is read whole, changed in memory and written back, so its length stays the same. A
  // literal passed as `bytes` ends at its first NUL; bytes that start with zero need a std::string
  // with an explicit length, as in the "number 32768" row. A failed ASSERT leaves just this
  // helper, and the caller runs on.
  std::string s;
  ASSERT_TRUE(ReadTextFile(path, s)) << path;
  // A negative offset wraps in unsigned arithmetic and still lands in the right place: in a
  // 406-byte file, -2 becomes 404.
  size_t at = off < 0 ? s.size() + off : static_cast<size_t>(off);
  // Without this bound replace() could run past the end and lengthen the file, which would be a
  // second kind of damage.
  ASSERT_LE(at + bytes.size(), s.size());
  s.replace(at, bytes.size(), bytes);
  ASSERT_TRUE(WriteTextFile(path, s));
}

// Adds `bytes` at the end of a file.
void Grow(const std::string& path, const std::string& bytes) {
  std::string s;
  ASSERT_TRUE(ReadTextFile(path, s));
  ASSERT_TRUE(WriteTextFile(path, s + bytes));
}

// Drops the last `drop` bytes, which must not be more than the file holds, as the unsigned
// subtraction would wrap. Taking 187 from a 374-byte MSGHDR.BBS leaves one whole header.
void Cut(const std::string& path, long drop) {
  std::string s;
  ASSERT_TRUE(ReadTextFile(path, s));
  s.resize(s.size() - drop);
  ASSERT_TRUE(WriteTextFile(path, s));
}

// Offsets in the rows follow the record sizes: 3 bytes in MSGIDX, 36 in MSGTOIDX, 187 in MSGHDR
// and 256 for a MSGTXT block. MSGIDX offset 5 is thus 3 + 2, the board byte of record 1; records
// count from 0. The four text blocks are 0 to 3, so a StartBlock of 3 in record 1 asks for blocks
// 3 and 4 and runs off the end, while 1 asks for 1 and 2 and meets block 1 of the first message.
struct Damage {
  const char* what;
  char format;      // h, j, f
  // Searched for inside each error, so a reworded verifier message needs the same change here.
  const char* says;  // part of the error that names the problem
  // `dir` is the root of the temporary directory: Hudson files lie in hmb, the JAM base is
  // sysop.*, and *.MSG files are in netmail.
  std::function<void(const std::string& dir)> apply;
};

// The good bases hold two messages in each format. Hudson: numbers 1 and 2
// on board 1, two text blocks each (four in MSGTXT.BBS).

const Damage kDamages[] = {
    // Hudson: file sizes and record counts.
    {"MSGINFO.BBS one byte short", 'h', "MSGINFO.BBS is not 406 bytes",
     [](auto d) { Cut(d + "/hmb/MSGINFO.BBS", 1); }},
    {"MSGINFO.BBS one byte long", 'h', "MSGINFO.BBS is not 406 bytes",
     [](auto d) { Grow(d + "/hmb/MSGINFO.BBS", std::string(1, '\0')); }},
    {"MSGTXT not whole blocks", 'h', "record 1: text blocks beyond MSGTXT.BBS",
     [](auto d) { Cut(d + "/hmb/MSGTXT.BBS", 1); }},
    {"MSGHDR one record short", 'h', "MSGIDX 2, MSGTOIDX 2, MSGHDR 1 records",
     [](auto d) { Cut(d + "/hmb/MSGHDR.BBS", 187); }},
    {"MSGIDX one record short", 'h', "MSGIDX 1, MSGTOIDX 2, MSGHDR 2 records",
     [](auto d) { Cut(d + "/hmb/MSGIDX.BBS", 3); }},
    {"MSGTOIDX one record short", 'h', "MSGIDX 2, MSGTOIDX 1, MSGHDR 2 records",
     [](auto d) { Cut(d + "/hmb/MSGTOIDX.BBS", 36); }},
    {"MSGTOIDX one record long", 'h', "MSGIDX 2, MSGTOIDX 3, MSGHDR 2 records",
     [](auto d) { Grow(d + "/hmb/MSGTOIDX.BBS", std::string(36, '\0')); }},
    {"MSGHDR and MSGTOIDX one record long", 'h', "MSGIDX 2, MSGTOIDX 3, MSGHDR 3 records", [](auto d) {
       // A copy of the last header: numbered 2, already counted, so not an interrupted append.
       std::string hdr;
       // Two headers of 187 bytes make 374, so substr(187) below is exactly the second one.
       ReadTextFile(d + "/hmb/MSGHDR.BBS", hdr);
       Grow(d + "/hmb/MSGHDR.BBS", hdr.substr(187));
       // MSGTOIDX grows together with MSGHDR, which gives the counts 2, 3 and 3 with MSGIDX alone
       // behind.
       Grow(d + "/hmb/MSGTOIDX.BBS", std::string(36, '\0'));
     }},
    // Hudson: one record.
    {"MSGIDX number differs from MSGHDR", 'h', "MSGIDX and MSGHDR numbers differ",
     [](auto d) { Patch(d + "/hmb/MSGIDX.BBS", 3, "\x09"); }},
    {"number 0", 'h', "record 0: number outside 1..32767", [](auto d) {
       // Both files get the same number, so they still agree and it is the range check that has to
       // object.
       Patch(d + "/hmb/MSGIDX.BBS", 0, std::string(2, '\0'));
       Patch(d + "/hmb/MSGHDR.BBS", 0, std::string(2, '\0'));
     }},
    {"number 32768", 'h', "record 1: number outside 1..32767", [](auto d) {
       // Numbers are stored low byte first: 00 80 is 8000h, or 32768, one past the limit. Offsets
       // 3 and 187 are where record 1 starts in each file.
       Patch(d + "/hmb/MSGIDX.BBS", 3, std::string("\x00\x80", 2));
       Patch(d + "/hmb/MSGHDR.BBS", 187, std::string("\x00\x80", 2));
     }},
    {"number used twice", 'h', "number 1 used twice", [](auto d) {
       // Changing the low byte from 2 to 1 is enough, as the high byte is already 0.
       Patch(d + "/hmb/MSGIDX.BBS", 3, "\x01");
       Patch(d + "/hmb/MSGHDR.BBS", 187, "\x01");
     }},
    {"MSGIDX board differs", 'h', "MSGIDX and MSGHDR boards differ",
     [](auto d) { Patch(d + "/hmb/MSGIDX.BBS", 5, "\x02"); }},
    {"board 0", 'h', "record 0: board outside 1..200", [](auto d) {
       // The board is byte 2 of an index record and byte 26 of a header. Both change, so that the
       // files agree on a board that is out of range.
       Patch(d + "/hmb/MSGIDX.BBS", 2, std::string(1, '\0'));
       Patch(d + "/hmb/MSGHDR.BBS", 26, std::string(1, '\0'));
     }},
    {"board 201", 'h', "record 1: board outside 1..200", [](auto d) {
       // c9h is 201, the first value above the range.
       Patch(d + "/hmb/MSGIDX.BBS", 5, "\xc9");
       Patch(d + "/hmb/MSGHDR.BBS", 187 + 26, "\xc9");
     }},
    {"MSGTOIDX differs from WhoTo", 'h', "MSGTOIDX does not match WhoTo",
     [](auto d) { Patch(d + "/hmb/MSGTOIDX.BBS", 1, "X"); }},
    {"deleted mark only in MSGIDX", 'h', "MSGIDX deleted mark and MsgAttr bit 0 disagree",
     [](auto d) { Patch(d + "/hmb/MSGIDX.BBS", 0, "\xff\xff"); }},
    {"PostDate malformed", 'h', "PostDate is not MM-DD-YY", [](auto d) { Patch(d + "/hmb/MSGHDR.BBS", 34, "13"); }},
    {"PostTime malformed", 'h', "PostTime is not HH:MM", [](auto d) { Patch(d + "/hmb/MSGHDR.BBS", 28, "2"); }},
    {"string longer than its field", 'h', "string length above its capacity",
     [](auto d) { Patch(d + "/hmb/MSGHDR.BBS", 78, "\x30"); }},
    // Hudson: text block pointers.
    {"NumBlocks beyond MSGTXT", 'h', "record 1: text blocks beyond MSGTXT.BBS",
     [](auto d) { Patch(d + "/hmb/MSGHDR.BBS", 187 + 10, "\x09"); }},
    {"StartBlock beyond MSGTXT", 'h', "record 1: text blocks beyond MSGTXT.BBS",
     [](auto d) { Patch(d + "/hmb/MSGHDR.BBS", 187 + 8, "\x03"); }},
    {"StartBlock 65535", 'h', "record 0: text blocks beyond MSGTXT.BBS",
     [](auto d) { Patch(d + "/hmb/MSGHDR.BBS", 8, "\xff\xff"); }},
    {"MSGTXT one block short", 'h', "record 1: text blocks beyond MSGTXT.BBS",
     [](auto d) { Cut(d + "/hmb/MSGTXT.BBS", 256); }},
    {"text of two messages overlaps", 'h', "text of messages 1 and 2 overlap",
     [](auto d) { Patch(d + "/hmb/MSGHDR.BBS", 187 + 8, "\x01"); }},
    // Hudson: MSGINFO.BBS counters.
    {"HighMsg below the highest", 'h', "message 2 above HighMsg 1",
     [](auto d) { Patch(d + "/hmb/MSGINFO.BBS", 2, "\x01"); }},
    {"HighMsg 0", 'h', "message 1 above HighMsg 0",
     [](auto d) { Patch(d + "/hmb/MSGINFO.BBS", 2, std::string(1, '\0')); }},
    {"LowMsg above the lowest", 'h', "LowMsg 2 above the lowest message 1",
     [](auto d) { Patch(d + "/hmb/MSGINFO.BBS", 0, "\x02"); }},
    {"TotalMsgs wrong", 'h', "TotalMsgs 5, active messages 2",
     [](auto d) { Patch(d + "/hmb/MSGINFO.BBS", 4, "\x05"); }},
    {"board counter low", 'h', "ActiveMsgs of board 1 is 1, counted 2",
     [](auto d) { Patch(d + "/hmb/MSGINFO.BBS", 6, "\x01"); }},
    {"counter of an empty board", 'h', "ActiveMsgs of board 200 is 1, counted 0",
     [](auto d) { Patch(d + "/hmb/MSGINFO.BBS", 6 + 2 * 199, "\x01"); }},
    // JAM.
    {"index points outside .jhr", 'j', "header offset outside .jhr",
     [](auto d) { Patch(d + "/sysop.jdx", 12, "\xff\xff\x00\x00"); }},
    {"index points into a header", 'j', "bad header signature or revision",
     [](auto d) { Patch(d + "/sysop.jdx", 12, "\x10\x04"); }},
    {"MessageNumber off", 'j', "MessageNumber does not match its index",
     [](auto d) { Patch(d + "/sysop.jhr", 1024 + 48, "\x07"); }},
    {"SubfieldLen breaks the walk", 'j', "no message header at .jhr offset",
     [](auto d) { Patch(d + "/sysop.jhr", 1024 + 8, "\x01"); }},
    {"text beyond .jdt", 'j', "text beyond .jdt", [](auto d) { Cut(d + "/sysop.jdt", 5); }},
    {".jdx not whole records", 'j', ".jdx size is not a multiple of 8", [](auto d) { Cut(d + "/sysop.jdx", 3); }},
    {"no area signature", 'j', ".jhr has no JAM area header", [](auto d) { Patch(d + "/sysop.jhr", 0, "X"); }},
    {"kludge inside the text", 'j', "kludge line inside the text", [](auto d) { Patch(d + "/sysop.jdt", 0, "\x01"); }},
    {"header signature", 'j', "no message header at .jhr offset", [](auto d) {
       // Where the second header starts depends on the length of the first, so its offset is read
       // from the index. Index records are 8 bytes with the header offset in the last four, hence
       // 8 + 4 = 12. Adding 3 hits the final byte of the "JAM\0" signature.
       std::string jdx;
       ReadTextFile(d + "/sysop.jdx", jdx);
       Patch(d + "/sysop.jhr", GetU32(reinterpret_cast<const uint8_t*>(jdx.data()) + 12) + 3, "X");
     }},
    // *.MSG.
    {"file shorter than its header", 'f', "shorter than the 190-byte header",
     [](auto d) { Cut(d + "/netmail/2.msg", 400); }},
    {"DateTime garbage", 'f', "does not parse", [](auto d) { Patch(d + "/netmail/3.msg", 144, "xx Foo"); }},
    {"reserved attribute bit", 'f', "reserved attribute bit 0400h set",
     [](auto d) { Patch(d + "/netmail/2.msg", 187, "\x05"); }},
    {"sender without NUL", 'f', "name or subject without its NUL",
     [](auto d) { Patch(d + "/netmail/2.msg", 0, std::string(36, 'x')); }},
    {"same number in two cases", 'f', "message 2 exists as 2.MSG and 2.msg", [](auto d) {
       // The same message is stored under a second name that differs in case alone, which takes a
       // case-sensitive file system.
       std::string s;
       ReadTextFile(d + "/netmail/2.msg", s);
       WriteTextFile(d + "/netmail/2.MSG", s);
     }},
};

// A new set of bases in its own temporary directory, so that damage done in one round cannot reach
// the next.
struct Bases {
  TempDir t;
  // Members are initialized in the order they are declared, so `t` has to stay above `b`, which
  // needs its path. It is also destroyed after `b`.
  FreshBases b = MakeAll(t.path);
  Bases() {
    // Posts use the indexes 0 and 1, which leaves 2 free for the torn tail test. The checks are
    // EXPECT because gtest's ASSERT macros cannot be used in a constructor.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(PostOne(b.hudson, i), 0);
      EXPECT_EQ(PostOne(b.jam, i), 0);
      EXPECT_EQ(PostOne(b.fido, i), 0);
    }
  }
  std::string Id(char format) const { return format == 'h' ? b.hudson : format == 'j' ? b.jam : b.fido; }
};

// Each row goes through the same steps: build good bases, prove them clean, damage one, check it
// again and look for the expected text.
TEST(Verifier, FindsEachKindOfDamage) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    Bases bases;
    // If the base were not clean beforehand, an error found later would prove nothing about the
    // damage. A failure here ends the whole test, while the EXPECT below lets the other rows run.
    ASSERT_TRUE(ReportIsClean(Check(bases.Id(d.format)), true));
    d.apply(bases.t.path);
    BaseReport r = Check(bases.Id(d.format));
    bool named = false;
    // One matching error is enough, since a single damage can cause several errors.
    for (const std::string& e : r.errors) named = named || e.find(d.says) != std::string::npos;
    EXPECT_TRUE(named) << "no error says \"" << d.says << "\"\n" << FormatReport(r);
  }
}

// The second argument of ReportIsClean decides whether warnings count: the same report fails with
// true and passes with false.
TEST(Verifier, ForeignDriftIsAWarningOnly) {
  Bases bases;
  // The counter now says 7 although the base holds two messages. Together with the changed CRC
  // that makes exactly two warnings.
  Patch(bases.t.File("sysop.jhr"), 12, "\x07");          // ActiveMsgs
  Patch(bases.t.File("sysop.jdx"), 0, "\x01\x02\x03\x04");  // UserCRC
  BaseReport r = Check(bases.b.jam);
  EXPECT_TRUE(r.errors.empty()) << FormatReport(r);
  EXPECT_EQ(r.warnings.size(), 2u) << FormatReport(r);
  EXPECT_FALSE(ReportIsClean(r, true));
  EXPECT_TRUE(ReportIsClean(r, false));
}

// What a write cut short by a crash leaves at the end of a file: the check
// lists the messages before it and notes the torn tail; the next post cuts it
// back and goes in whole.
TEST(Verifier, TornTailIsNotedAndCutBackByTheNextPost) {
  // Each tail is shorter than the record it begins, for example 1 of 3 bytes in MSGIDX, 100 of 187
  // in MSGHDR and 5 of 8 in .jdx. A tail of full record length would be an extra record instead.
  // The lengths are explicit because some tails contain NULs.
  struct Torn {
    const char* what;
    char format;
    const char* file;
    std::string tail;
  } cases[] = {
      {"MSGIDX record", 'h', "hmb/MSGIDX.BBS", std::string("\x03", 1)},
      {"MSGTOIDX record", 'h', "hmb/MSGTOIDX.BBS", std::string("\x05Sys", 4)},
      {"MSGHDR record", 'h', "hmb/MSGHDR.BBS", std::string(100, '\x01')},
      {"MSGTXT block", 'h', "hmb/MSGTXT.BBS", std::string("\xffMessage", 8)},
      {".jdx record", 'j', "sysop.jdx", std::string("\x01\x02\x03\x04\x05", 5)},
      {".jhr header", 'j', "sysop.jhr", std::string("JAM\0\x01\0\0\0\x40\0\0\0", 12)},
      {".jhr header start", 'j', "sysop.jhr", std::string("JA", 2)},
  };
  for (const Torn& c : cases) {
    SCOPED_TRACE(c.what);
    Bases bases;
    Grow(bases.t.File(c.file), c.tail);
    BaseReport r = Check(bases.Id(c.format));
    // A torn tail must not even be a warning, so the strict form has to pass and the tail shows up
    // in the notes alone.
    EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
    EXPECT_EQ(r.messages.size(), 2u);
    ASSERT_EQ(r.notes.size(), 1u) << FormatReport(r);
    EXPECT_NE(r.notes[0].find("torn"), std::string::npos) << r.notes[0];
    // Had the post been written after the torn bytes, its record would be out of step and the
    // check below would not come out clean.
    ASSERT_EQ(PostOne(bases.Id(c.format), 2), 0);
    r = Check(bases.Id(c.format));
    EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
    EXPECT_TRUE(r.notes.empty()) << FormatReport(r);
    // This is an ASSERT because messages[2] is read next and must exist.
    ASSERT_EQ(r.messages.size(), 3u);
    EXPECT_EQ(r.messages[2].from, "Poster 2");
    EXPECT_EQ(r.activeCounter, 3u);
  }
}

// Runs the tool; its exit code and output.
int RunTool(const std::string& args, std::string& out) {
  // The command goes through a shell, so callers have to quote paths. Standard error is merged in,
  // which lets the tests find error lines in `out` too.
  std::string cmd = std::string(ORVEL_BUILD_DIR) + "/msgbase-check " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose returns a wait status, not an exit code. A tool ended by a signal gives -1, which no
  // real exit code can equal.
  int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tool's exit codes are told apart here: 0 for a good base, 1 for a damaged one and 2 for a
// name that leads to no base.
TEST(Verifier, ToolPrintsMessagesAndFailsOnDamage) {
  ASSERT_TRUE(Exists(std::string(ORVEL_BUILD_DIR) + "/msgbase-check")) << "build the msgbase-check tool first";
  Bases bases;
  for (char f : {'h', 'j', 'f'}) {
    std::string out;
    EXPECT_EQ(RunTool("--strict '" + bases.Id(f) + "'", out), 0) << out;
    EXPECT_NE(out.find("From: Poster 1"), std::string::npos) << out;
    EXPECT_NE(out.find("| Message number 0"), std::string::npos) << out;
    EXPECT_NE(out.find("2 message(s)"), std::string::npos) << out;
  }
  std::string out;
  EXPECT_EQ(RunTool("jam '" + bases.t.File("sysop") + "'", out), 0) << out;
  EXPECT_NE(out.find("Subfield 7: ORVEL 3.2"), std::string::npos) << out;
  // Row 0 shortens MSGINFO.BBS and so has to remain a Hudson row, because the next run checks hmb.
  // It comes after the runs that expect undamaged bases.
  kDamages[0].apply(bases.t.path);
  // RunTool appends to `out`, so text from the previous run could satisfy the next search.
  out.clear();
  EXPECT_EQ(RunTool("hudson '" + bases.t.File("hmb") + "' 1", out), 1) << out;
  EXPECT_NE(out.find("error: "), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(RunTool("x/nowhere", out), 2) << out;
}

}  // namespace
