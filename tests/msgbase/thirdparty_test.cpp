// Bases shared with third-party programs from Debian: crashmail tosses into
// JAM and *.MSG areas (bases written by someone else, which must take our
// message and still read back whole) and scans our netmail out; jamnntpd
// serves the JAM area over NNTP and shows every header field and kludge.
// Our message is posted the way the door posts it: MSGTXT.TMP as its editor
// writes it, handed to the posting step with the door's argument list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "msgbase/testbases.h"
#include "platform/clock.h"
#include "sysopmail/posting.h"
#include "sysopmail/sysopmessage.h"

using namespace testbases;

namespace {

// Runs a shell command; its exit status and everything it printed.
int Shell(const std::string& cmd, std::string& out) {
  out.clear();
  FILE* p = ::popen(("( " + cmd + " ) 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The programs these tests need; missing ones fail the test loudly. The
// amd64 jamnntpd misreads .jdx records, so it must be the i386 build.
void RequireTools() {
  std::string out;
  ASSERT_EQ(Shell("for p in crashmail crashwrite jamnntpd unshare ip timeout; do command -v $p >/dev/null || "
                  "echo missing $p; done",
                  out),
            0);
  ASSERT_EQ(out, "") << out << "(run scripts/install-deps.sh)";
  std::string elf;
  ASSERT_TRUE(ReadTextFile("/usr/sbin/jamnntpd", elf) && elf.size() > 18);
  EXPECT_EQ(elf[4], 1) << "jamnntpd is not a 32-bit build (install jamnntpd:i386)";
  EXPECT_EQ(elf[18], 3) << "jamnntpd is not an i386 build (install jamnntpd:i386)";
}

// A crashmail node 2:5/7 with a JAM echo area LOCAL and a *.MSG netmail
// area, both filled by tossing packets that crashwrite made.
struct CrashmailSite {
  TempDir t;
  int packets = 0;
  std::string jam = t.File("jam/local"), netmail = t.File("netmail");

  CrashmailSite() {
    for (const char* d : {"inb", "outb", "tmp", "pkt", "netmail", "bad", "jam", "new"}) ::mkdir(t.File(d).c_str(), 0755);
    std::string d = t.path;
    WriteTextFile(t.File("cm.prefs"),
                  "SYSOP \"Sysop\"\nLOGFILE \"" + d + "/cm.log\"\nLOGLEVEL 3\nDUPEFILE \"" + d +
                      "/cm.dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\nINBOUND \"" + d + "/inb\"\nOUTBOUND \"" + d +
                      "/outb\"\nTEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d + "/tmp\"\nPACKETDIR \"" + d +
                      "/outb\"\nSTATSFILE \"" + d + "/cm.stats\"\nAKA 2:5/7\nDOMAIN \"FidoNet\"\nNODE 2:5/9 \"\" \"\"\n"
                      "ROUTE \"*:*/*.*\" \"2:5/9\" 2:5/7\nNETMAIL \"NETMAIL\" 2:5/7 MSG \"" + d + "/netmail\"\n"
                      "AREA \"BAD\" 2:5/7 MSG \"" + d + "/bad\"\nAREA \"LOCAL\" 2:5/7 JAM \"" + d + "/jam/local\"\n"
                      "EXPORT 2:5/9\n");
    WriteTextFile(t.File("text.txt"), "Hello from far away\nSecond line\n");
    for (int i = 1; i <= 3; ++i) {
      Write("AREA LOCAL ORIGIN Remote TONAME All FROMNAME 'Far Away " + std::to_string(i) + "' SUBJECT 'Echo " +
            std::to_string(i) + "'");
      Write("TONAME Sysop TOADDR 2:5/7 FROMNAME 'Net Sender " + std::to_string(i) + "' SUBJECT 'Net " +
            std::to_string(i) + "'");
    }
    Toss();
  }
  // One packet from 2:5/9, named uniquely (crashwrite names them by the clock).
  void Write(const std::string& args) {
    std::string out;
    ASSERT_EQ(Shell("cd " + Quote(t.File("new")) + " && TZ=UTC crashwrite DIR " + Quote(t.File("new")) +
                        " FROMADDR 2:5/9 TEXT " + Quote(t.File("text.txt")) + " " + args +
                        " >/dev/null && for f in *.pkt; do mv \"$f\" ../pkt/$(printf %08x " +
                        std::to_string(++packets) + ").pkt; done",
                    out),
              0)
        << out;
  }
  void Toss() {
    std::string out;
    ASSERT_EQ(Shell("TZ=UTC crashmail SETTINGS " + Quote(t.File("cm.prefs")) + " TOSSDIR " + Quote(t.File("pkt")) +
                        " NOSECURITY",
                    out),
              0)
        << out;
  }
  int Scan(std::string& out) { return Shell("TZ=UTC crashmail SETTINGS " + Quote(t.File("cm.prefs")) + " SCAN", out); }
};

// The door's configured addresses, as a sysop types them.
constexpr const char* kFromAddress = "2:5/7.1";
constexpr const char* kToAddress = "9";

// The bytes the door's editor leaves in MSGTXT.TMP for base type 2 or 3.
std::string DoorMessageFile(uint8_t msgBaseType) {
  SysopKludges k;
  // Base type 3 has the pair the other way round.
  k.Intl = msgBaseType == 3 ? std::string(kToAddress) + " " + kFromAddress
                            : std::string(kFromAddress) + " " + kToAddress;
  k.MsgId = kFromAddress;
  k.Pid = "ORVEL 3.2 Linux";
  k.TearLine = " ORVEL v3.2   ";
  const std::string lines[] = {"Dear sysop,", "", "please call me back."};
  return SysopMessageFileText(k, lines, 3, "The Door BBS");
}

// Posts the door's message from MSGTXT.TMP in a directory of its own, with
// the clock fixed at 2024-03-05 14:07:09 (a Tuesday).
void PostDoorMessage(const TempDir& t, uint8_t msgBaseType, const std::string& msgBasePath) {
  std::string work = t.File("node1");
  ::mkdir(work.c_str(), 0755);
  std::string file = DoorMessageFile(msgBaseType);
  std::string intl = msgBaseType == 3 ? "9 2:5/7.1" : "2:5/7.1 9";
  ASSERT_EQ(file, "\x01INTL " + intl + "\r\x01MSGID 2:5/7.1\r\n\x01PID ORVEL 3.2 Linux\rDear sysop,\r\n\r\n"
                  "please call me back.\r\n---  ORVEL v3.2   \r\n * Origin: The Door BBS\r\n");
  ASSERT_TRUE(WriteTextFile(work + "/MSGTXT.TMP", file));
  char oldCwd[4096] = {};
  ASSERT_NE(::getcwd(oldCwd, sizeof oldCwd), nullptr);
  ASSERT_EQ(::chdir(work.c_str()), 0);
  ClockSetFixed({2024, 3, 5, 14, 7, 9, 0, 2}, false);
  PostSysopMessage(kSysopTextFile, "JOHN doe", "sysop", "Call_me", msgBaseType, 0, msgBasePath, kFromAddress,
                   kToAddress);
  ClockUseReal();
  ASSERT_EQ(::chdir(oldCwd), 0);
  EXPECT_EQ(DosListDirectory(work), std::vector<std::string>{}) << "MSGTXT.TMP is gone, nothing kept";
}

// Every warning is about one of crashmail's own messages and a field it is
// known to get wrong.
void ExpectOnlyForeignDrift(const BaseReport& r, uint32_t ours) {
  EXPECT_TRUE(r.errors.empty()) << FormatReport(r);
  for (const std::string& w : r.warnings) {
    EXPECT_TRUE(w.find("UserCRC") != std::string::npos || w.find("MSGIDcrc") != std::string::npos) << w;
    EXPECT_EQ(w.find("message " + std::to_string(ours) + ":"), std::string::npos) << w;
  }
}

// Talks NNTP to jamnntpd serving `jamBase` as group "local", inside a
// network namespace of its own where only loopback exists.
std::string AskJamNntpd(const TempDir& t, const std::string& jamBase, const std::string& commands) {
  WriteTextFile(t.File("nntp.groups"), "local A 2:5/7 " + jamBase + "\n");
  WriteTextFile(t.File("nntp.allow"), "127.0.0.1 * *\n");
  WriteTextFile(t.File("nntp.users"), "");
  WriteTextFile(t.File("nntp.xlat"), "post us-ascii us-ascii\n");
  WriteTextFile(t.File("nntp.sh"),
                "cd " + Quote(t.path) + "\nip link set lo up || exit 3\n"
                "jamnntpd -p 5119 -g nntp.groups -a nntp.allow -u nntp.users -x nntp.xlat -l nntp.log &\n"
                "srv=$!\n"
                "for i in $(seq 1 400); do (exec 3<>/dev/tcp/127.0.0.1/5119) 2>/dev/null && break; sleep 0.025; done\n"
                "exec 3<>/dev/tcp/127.0.0.1/5119 || { kill $srv; exit 4; }\n"
                "printf '" + commands + "QUIT\\r\\n' >&3\n"
                "timeout 20 cat <&3\n"
                "kill $srv; wait $srv 2>/dev/null; exit 0\n");
  std::string out;
  int rc = Shell("timeout 60 unshare -n bash " + Quote(t.File("nntp.sh")), out);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

TEST(ThirdParty, CrashmailJamAreaTakesOurMessageAndJamNntpdReadsIt) {
  RequireTools();
  if (HasFatalFailure()) return;
  CrashmailSite site;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::string id = "j" + site.jam;
  ASSERT_EQ(Check(id).messages.size(), 3u);
  PostDoorMessage(site.t, 2, site.jam);
  BaseReport r = Check(id);
  ASSERT_EQ(r.messages.size(), 4u) << FormatReport(r);
  ExpectOnlyForeignDrift(r, 4);
  EXPECT_EQ(r.activeCounter, 4u);

  std::string out = AskJamNntpd(site.t, site.jam, "GROUP local\\r\\nXOVER 1-10\\r\\nARTICLE 4\\r\\n");
  EXPECT_NE(out.find("211 4 1 4 local"), std::string::npos) << out;
  for (int i = 1; i <= 3; ++i) EXPECT_NE(out.find("\tEcho " + std::to_string(i) + "\t"), std::string::npos) << out;
  EXPECT_NE(out.find("4\tCall me\t\"John Doe -> Sysop\""), std::string::npos) << out;
  for (const char* want : {"Subject: Call me\r\n", "X-JAM-From: John Doe <2:5/7.1>\r\n", "X-JAM-To: Sysop <2:5/9>\r\n",
                           "X-JAM-MSGID: 2:5/7.1\r\n", "X-JAM-PID: ORVEL 3.2 Linux\r\n",
                           "Date: Tue, 5 Mar 2024 14:07:09",
                           "\r\nDear sysop,\r\n\r\nplease call me back.\r\n---  ORVEL v3.2", " * Origin: The Door BBS"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  EXPECT_NE(out.find("X-JAM-Attributes: Local Private"), std::string::npos) << out;
  EXPECT_EQ(out.find("INTL"), std::string::npos) << out;

  // crashmail goes on tossing into the area after our message.
  site.Write("AREA LOCAL ORIGIN Remote TONAME All FROMNAME 'Late Comer' SUBJECT 'Echo 4'");
  site.Toss();
  r = Check(id);
  ASSERT_EQ(r.messages.size(), 5u) << FormatReport(r);
  ExpectOnlyForeignDrift(r, 4);
  EXPECT_EQ(r.messages[3].from, "John Doe");
  EXPECT_EQ(r.messages[3].lines.size(), 5u);
  EXPECT_EQ(r.messages[4].subject, "Echo 4");
}

TEST(ThirdParty, JamNntpdReadsABaseWeWroteAlone) {
  RequireTools();
  if (HasFatalFailure()) return;
  TempDir t;
  MakeJamBase(t.File("own"));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(PostOne("j" + t.File("own"), i), 0);
  std::string out = AskJamNntpd(t, t.File("own"), "GROUP local\\r\\nXOVER 1-10\\r\\nARTICLE 5\\r\\n");
  EXPECT_NE(out.find("211 5 1 5 local"), std::string::npos) << out;
  for (int i = 0; i < 5; ++i) EXPECT_NE(out.find("\tSubject " + std::to_string(i) + "\t"), std::string::npos) << out;
  EXPECT_NE(out.find("X-JAM-From: Poster 4 <2:5/7.1>"), std::string::npos) << out;
  EXPECT_NE(out.find("X-JAM-PID: ORVEL 3.2"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(300, 'e')), std::string::npos) << out;
}

// A JAM area whose directory is there but whose files are not is created by
// the post; jamnntpd serves it and crashmail goes on tossing into it.
TEST(ThirdParty, AreaCreatedByOurPostIsReadByJamNntpdAndCrashmail) {
  RequireTools();
  if (HasFatalFailure()) return;
  CrashmailSite site;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) ::unlink((site.jam + ext).c_str());
  ASSERT_EQ(DosListDirectory(site.t.File("jam")), std::vector<std::string>{});
  PostDoorMessage(site.t, 2, site.jam);
  std::string id = "j" + site.jam;
  BaseReport r = Check(id);
  EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].number, 1u);

  std::string out = AskJamNntpd(site.t, site.jam, "GROUP local\\r\\nARTICLE 1\\r\\n");
  EXPECT_NE(out.find("211 1 1 1 local"), std::string::npos) << out;
  EXPECT_NE(out.find("X-JAM-From: John Doe <2:5/7.1>\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\nDear sysop,\r\n\r\nplease call me back.\r\n"), std::string::npos) << out;

  site.Write("AREA LOCAL ORIGIN Remote TONAME All FROMNAME 'Late Comer' SUBJECT 'Echo 4'");
  site.Toss();
  r = Check(id);
  ASSERT_EQ(r.messages.size(), 2u) << FormatReport(r);
  ExpectOnlyForeignDrift(r, 1);
  EXPECT_EQ(r.messages[0].from, "John Doe");
  EXPECT_EQ(r.messages[1].number, 2u);
  EXPECT_EQ(r.messages[1].subject, "Echo 4");
}

TEST(ThirdParty, CrashmailMsgAreaTakesOurNetmailAndScansItOut) {
  RequireTools();
  if (HasFatalFailure()) return;
  CrashmailSite site;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::string id = "f" + site.netmail;
  ASSERT_EQ(Check(id).messages.size(), 3u);
  PostDoorMessage(site.t, 3, site.netmail);
  BaseReport r = Check(id);
  EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
  ASSERT_EQ(r.messages.size(), 4u);
  EXPECT_EQ(r.messages.back().fileName, "5.msg");
  EXPECT_EQ(r.messages.back().from, "John Doe");
  EXPECT_EQ(r.messages.back().to, "Sysop");
  EXPECT_EQ(r.messages.back().subject, "Call me");
  EXPECT_EQ(r.messages.back().lines,
            (std::vector<std::string>{"\x01INTL 9 2:5/7.1", "\x01MSGID 2:5/7.1", "\x01PID ORVEL 3.2 Linux",
                                      "Dear sysop,", "", "please call me back.", "---  ORVEL v3.2   ",
                                      " * Origin: The Door BBS"}));

  std::string out;
  ASSERT_EQ(site.Scan(out), 0) << out;
  std::string packed;
  ASSERT_EQ(Shell("cat " + Quote(site.t.File("outb")) + "/* 2>/dev/null; true",
                  packed),
            0);
  std::string listing;
  Shell("ls -lR " + Quote(site.t.path) + "; cat " + Quote(site.t.File("cm.log")), listing);
  EXPECT_NE(packed.find("Call me"), std::string::npos) << out << listing;
  EXPECT_NE(packed.find("Dear sysop,\r\rplease call me back.\r---  ORVEL v3.2   \r * Origin: The Door BBS\r"),
            std::string::npos)
      << out;
  // The scan marked our message sent and left the base whole.
  r = Check(id);
  EXPECT_TRUE(r.errors.empty()) << FormatReport(r);
  bool found = false;
  for (const StoredMessage& m : r.messages)
    if (m.from == "John Doe") {
      found = true;
      EXPECT_TRUE(m.attr & 0x0008) << std::hex << m.attr;
    }
  EXPECT_TRUE(found) << FormatReport(r);
  // Netmail tossed in afterwards goes on from our number.
  site.Write("TONAME Sysop TOADDR 2:5/7 FROMNAME 'Net Sender 4' SUBJECT 'Net 4'");
  site.Toss();
  r = Check(id);
  EXPECT_TRUE(r.errors.empty()) << FormatReport(r);
  EXPECT_EQ(r.messages.back().fileName, "6.msg");
  EXPECT_EQ(r.messages.back().subject, "Net 4");
}

}  // namespace
