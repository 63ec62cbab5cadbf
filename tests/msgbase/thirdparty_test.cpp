// Bases shared with third-party programs from Debian: crashmail tosses into
// JAM and *.MSG areas (bases written by someone else, which must take our
// message and still read back whole) and scans our netmail out; jamnntpd
// serves the JAM area over NNTP and shows every header field and kludge.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "msgbase/testbases.h"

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

// Posts the door's kind of message; its number in the area.
void PostDoorMessage(const std::string& id) {
  MsgArea a;
  ASSERT_TRUE(MsgOpenArea(a, id));
  MsgStartMessage(a);
  MsgAddKludge(a, "\x01INTL 2:5/9 2:5/7");
  MsgAddKludge(a, "\x01MSGID 2:5/7.1");
  MsgAddKludge(a, "\x01PID ORVEL 3.2");
  MsgAddText(a, "Dear sysop,");
  MsgAddText(a, "");
  MsgAddText(a, "please call me back.");
  MsgAddText(a, "---  ORVEL v3.2   ");
  MsgAddText(a, " * Origin: The Door BBS");
  MsgSetFrom(a, "John Doe");
  MsgSetTo(a, "Sysop");
  MsgSetSubject(a, "Call me");
  MsgSetPrivate(a, true);
  MsgSetLocal(a, true);
  MsgSetDate(a, "03-05-24");
  MsgSetTime(a, "14:07:09");
  MsgSetOrigin(a, {2, 5, 7, 1});
  MsgSetDestination(a, {2, 5, 9, 0});
  ASSERT_EQ(MsgWriteMessage(a), 0);
  MsgCloseArea(a);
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
  PostDoorMessage(id);
  BaseReport r = Check(id);
  ASSERT_EQ(r.messages.size(), 4u) << FormatReport(r);
  ExpectOnlyForeignDrift(r, 4);
  EXPECT_EQ(r.activeCounter, 4u);

  std::string out = AskJamNntpd(site.t, site.jam, "GROUP local\\r\\nXOVER 1-10\\r\\nARTICLE 4\\r\\n");
  EXPECT_NE(out.find("211 4 1 4 local"), std::string::npos) << out;
  for (int i = 1; i <= 3; ++i) EXPECT_NE(out.find("\tEcho " + std::to_string(i) + "\t"), std::string::npos) << out;
  EXPECT_NE(out.find("4\tCall me\t\"John Doe -> Sysop\""), std::string::npos) << out;
  for (const char* want : {"Subject: Call me\r\n", "X-JAM-From: John Doe <2:5/7.1>\r\n", "X-JAM-To: Sysop <2:5/9>\r\n",
                           "X-JAM-MSGID: 2:5/7.1\r\n", "X-JAM-PID: ORVEL 3.2\r\n", "Date: Tue, 5 Mar 2024 14:07:09",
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

TEST(ThirdParty, CrashmailMsgAreaTakesOurNetmailAndScansItOut) {
  RequireTools();
  if (HasFatalFailure()) return;
  CrashmailSite site;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::string id = "f" + site.netmail;
  ASSERT_EQ(Check(id).messages.size(), 3u);
  PostDoorMessage(id);
  BaseReport r = Check(id);
  EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
  ASSERT_EQ(r.messages.size(), 4u);
  EXPECT_EQ(r.messages.back().fileName, "5.msg");
  EXPECT_EQ(r.messages.back().from, "John Doe");

  std::string out;
  ASSERT_EQ(site.Scan(out), 0) << out;
  std::string packed;
  ASSERT_EQ(Shell("cat " + Quote(site.t.File("outb")) + "/* 2>/dev/null; true",
                  packed),
            0);
  std::string listing;
  Shell("ls -lR " + Quote(site.t.path) + "; cat " + Quote(site.t.File("cm.log")), listing);
  EXPECT_NE(packed.find("Call me"), std::string::npos) << out << listing;
  EXPECT_NE(packed.find("please call me back."), std::string::npos) << out;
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
