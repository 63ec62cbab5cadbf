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
  std::string s;
  ASSERT_TRUE(ReadTextFile(path, s)) << path;
  size_t at = off < 0 ? s.size() + off : static_cast<size_t>(off);
  ASSERT_LE(at + bytes.size(), s.size());
  s.replace(at, bytes.size(), bytes);
  ASSERT_TRUE(WriteTextFile(path, s));
}

void Cut(const std::string& path, long drop) {
  std::string s;
  ASSERT_TRUE(ReadTextFile(path, s));
  s.resize(s.size() - drop);
  ASSERT_TRUE(WriteTextFile(path, s));
}

struct Damage {
  const char* what;
  char format;  // h, j, f
  std::function<void(const std::string& dir)> apply;
};

const Damage kDamages[] = {
    {"MSGIDX number differs from MSGHDR", 'h', [](auto d) { Patch(d + "/hmb/MSGIDX.BBS", 3, "\x09"); }},
    {"MSGIDX board differs", 'h', [](auto d) { Patch(d + "/hmb/MSGIDX.BBS", 5, "\x02"); }},
    {"MSGTOIDX differs from WhoTo", 'h', [](auto d) { Patch(d + "/hmb/MSGTOIDX.BBS", 1, "X"); }},
    {"TotalMsgs wrong", 'h', [](auto d) { Patch(d + "/hmb/MSGINFO.BBS", 4, "\x05"); }},
    {"board counter wrong", 'h', [](auto d) { Patch(d + "/hmb/MSGINFO.BBS", 6, "\x01"); }},
    {"PostDate malformed", 'h', [](auto d) { Patch(d + "/hmb/MSGHDR.BBS", 34, "13"); }},
    {"PostTime malformed", 'h', [](auto d) { Patch(d + "/hmb/MSGHDR.BBS", 28, "2"); }},
    {"text blocks beyond MSGTXT", 'h', [](auto d) { Patch(d + "/hmb/MSGHDR.BBS", 187 + 10, "\x09"); }},
    {"text of two messages overlaps", 'h', [](auto d) { Patch(d + "/hmb/MSGHDR.BBS", 187 + 8, "\x01"); }},
    {"MSGHDR one record short", 'h', [](auto d) { Cut(d + "/hmb/MSGHDR.BBS", 187); }},
    {"MSGTXT not whole blocks", 'h', [](auto d) { Cut(d + "/hmb/MSGTXT.BBS", 1); }},
    {"deleted mark only in MSGIDX", 'h', [](auto d) { Patch(d + "/hmb/MSGIDX.BBS", 0, "\xff\xff"); }},
    {"string longer than its field", 'h', [](auto d) { Patch(d + "/hmb/MSGHDR.BBS", 78, "\x30"); }},
    {"number used twice", 'h', [](auto d) {
       Patch(d + "/hmb/MSGIDX.BBS", 3, "\x01");
       Patch(d + "/hmb/MSGHDR.BBS", 187, "\x01");
     }},
    {"index points outside .jhr", 'j', [](auto d) { Patch(d + "/sysop.jdx", 12, "\xff\xff\x00\x00"); }},
    {"index points into a header", 'j', [](auto d) { Patch(d + "/sysop.jdx", 12, "\x10\x04"); }},
    {"MessageNumber off", 'j', [](auto d) { Patch(d + "/sysop.jhr", 1024 + 48, "\x07"); }},
    {"SubfieldLen breaks the walk", 'j', [](auto d) { Patch(d + "/sysop.jhr", 1024 + 8, "\x01"); }},
    {"text beyond .jdt", 'j', [](auto d) { Cut(d + "/sysop.jdt", 5); }},
    {".jdx not whole records", 'j', [](auto d) { Cut(d + "/sysop.jdx", 3); }},
    {"no area signature", 'j', [](auto d) { Patch(d + "/sysop.jhr", 0, "X"); }},
    {"kludge inside the text", 'j', [](auto d) { Patch(d + "/sysop.jdt", 0, "\x01"); }},
    {"header signature", 'j', [](auto d) {
       std::string jdx;
       ReadTextFile(d + "/sysop.jdx", jdx);
       Patch(d + "/sysop.jhr", GetU32(reinterpret_cast<const uint8_t*>(jdx.data()) + 12) + 3, "X");
     }},
    {"file shorter than its header", 'f', [](auto d) { Cut(d + "/netmail/2.msg", 400); }},
    {"DateTime garbage", 'f', [](auto d) { Patch(d + "/netmail/3.msg", 144, "xx Foo"); }},
    {"reserved attribute bit", 'f', [](auto d) { Patch(d + "/netmail/2.msg", 187, "\x05"); }},
    {"sender without NUL", 'f', [](auto d) { Patch(d + "/netmail/2.msg", 0, std::string(36, 'x')); }},
    {"same number in two cases", 'f', [](auto d) {
       std::string s;
       ReadTextFile(d + "/netmail/2.msg", s);
       WriteTextFile(d + "/netmail/2.MSG", s);
     }},
};

struct Bases {
  TempDir t;
  FreshBases b = MakeAll(t.path);
  Bases() {
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(PostOne(b.hudson, i), 0);
      EXPECT_EQ(PostOne(b.jam, i), 0);
      EXPECT_EQ(PostOne(b.fido, i), 0);
    }
  }
  std::string Id(char format) const { return format == 'h' ? b.hudson : format == 'j' ? b.jam : b.fido; }
};

TEST(Verifier, FindsEachKindOfDamage) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    Bases bases;
    ASSERT_TRUE(ReportIsClean(Check(bases.Id(d.format)), true));
    d.apply(bases.t.path);
    BaseReport r = Check(bases.Id(d.format));
    EXPECT_FALSE(r.errors.empty()) << FormatReport(r);
  }
}

TEST(Verifier, ForeignDriftIsAWarningOnly) {
  Bases bases;
  Patch(bases.t.File("sysop.jhr"), 12, "\x07");          // ActiveMsgs
  Patch(bases.t.File("sysop.jdx"), 0, "\x01\x02\x03\x04");  // UserCRC
  BaseReport r = Check(bases.b.jam);
  EXPECT_TRUE(r.errors.empty()) << FormatReport(r);
  EXPECT_EQ(r.warnings.size(), 2u) << FormatReport(r);
  EXPECT_FALSE(ReportIsClean(r, true));
  EXPECT_TRUE(ReportIsClean(r, false));
}

// Runs the tool; its exit code and output.
int RunTool(const std::string& args, std::string& out) {
  std::string cmd = std::string(ORVEL_BUILD_DIR) + "/msgbase-check " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
  kDamages[0].apply(bases.t.path);
  out.clear();
  EXPECT_EQ(RunTool("hudson '" + bases.t.File("hmb") + "' 1", out), 1) << out;
  EXPECT_NE(out.find("error: "), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(RunTool("x/nowhere", out), 2) << out;
}

}  // namespace
