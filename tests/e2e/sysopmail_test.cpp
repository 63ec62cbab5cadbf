// The real door in local mode (the sysop at the door's own terminal, on a pty
// or in tmux) and once with a remote caller: a private message to the sysop
// typed through the header screen and the 70-line editor, saved and posted
// into a Hudson, JAM or *.MSG base that already holds messages; Abort and an
// empty subject leave the base alone; a post that fails, and a MSGTXT.TMP
// left over from an earlier flow, keep their text under a name of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/hudson.h"
#include "msgbase/basecheck.h"
#include "msgbase/testbases.h"
#include "platform/dosfile.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

constexpr int kWait = 10000;
constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// The door's clock starts here (TZ=UTC) and runs on.
constexpr const char* kStartAt = "@2026-03-05 14:07:09";
constexpr int64_t kStartEpoch = 1772719629;   // 2026-03-05 14:07:09 UTC
constexpr const char* kFrom = "2:5/7.1";
constexpr const char* kTo = "9";
constexpr const char* kOrigin = "The Night Shift, Springfield";
const FidoAddress kOrigAddr{2, 5, 7, 1}, kDestAddr{2, 5, 9, 0};
const std::string kPid = "\x01PID ORVEL 3.2 Linux";
const std::string kTear = "---  ORVEL v3.2   ";
const std::string kLine70 = "0123456789abcdefghijABCDEFGHIJ0123456789abcdefghijABCDEFGHIJ0123456789";

enum class Drop { Dorinfo, DoorSys, ShortDoorSys };

struct Format {
  const char* name;
  int type;              // MsgBaseType
};
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

const Format kHudson{"Hudson", 1};
const Format kJam{"JAM", 2};
const Format kFido{"MSG", 3};
const Format kNoFormat{"NoFormat", 4};   // no area identifier can be built

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Every file of a directory with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : DosListDirectory(dir)) {
    std::string data;
    ReadTextFile(dir + "/" + name, data);
    files[name] = data;
  }
  return files;
}

struct SysopMailTest : ::testing::Test {
  DoorNode node;
  std::string baseDir;   // the directory that holds the base's files
  std::string basePath;  // MsgBasePath as configured
  std::string areaId;    // the kit's identifier of the same area
  PtyProcess door;
  bool remote = false;   // a caller on the link types (headless door), else the sysop
  std::vector<std::string> env;   // more environment for the door

  void SetUp() override {
    ASSERT_TRUE(node.Ready());
    baseDir = node.dir.File("base");
  }

  // A base of the format holding three messages (Hudson: two more on another board).
  void MakeBase(const Format& f) {
    switch (f.type) {
      case 1:
        testbases::MakeHudsonBase(baseDir);
        basePath = baseDir;
        areaId = "h007" + baseDir + "/";
        ASSERT_EQ(testbases::PostOne("h012" + baseDir + "/", 1), 0);
        break;
      case 2:
        ::mkdir(baseDir.c_str(), 0755);
        basePath = baseDir + "/sysop";
        testbases::MakeJamBase(basePath);
        areaId = "j" + basePath;
        break;
      default:
        testbases::MakeFidoDir(baseDir);
        basePath = baseDir;
        areaId = "f" + baseDir + "/";
        break;
    }
    for (int n = 2; n <= 4; ++n) ASSERT_EQ(testbases::PostOne(areaId, n), 0);
    if (f.type == 1) {
      ASSERT_EQ(testbases::PostOne("h012" + baseDir + "/", 5), 0);
    }
  }

  void Configure(const Format& f, Drop drop, std::vector<std::string> extra = {}) {
    std::vector<std::string> fields = {"MsgBaseType=" + std::to_string(f.type), "MsgBaseArea=7",
                                       "MsgBasePath=" + basePath, "FromAddress=" + std::string(kFrom),
                                       "ToAddress=" + std::string(kTo), "OriginLine=" + std::string(kOrigin)};
    if (drop != Drop::Dorinfo) fields.push_back("DropFileType=2");
    fields.insert(fields.end(), extra.begin(), extra.end());
    ASSERT_TRUE(node.WriteConfig(fields));
    if (drop == Drop::Dorinfo) {
      // The caller's first name carries a "_".
      std::string line = remote ? "COM1\r\n2400 BAUD,N,8,1\r\n" : "COM0\r\n0 BAUD,N,8,1\r\n";
      ASSERT_TRUE(WriteTextFile(node.nodeDir + "/DORINFO1.DEF", "The Night Shift\r\nBIG\r\nCHIEF\r\n" + line +
                                                                   "0\r\nnight_owl\r\nmcDONALD\r\nSpringfield\r\n"
                                                                   "1\r\n10\r\n60\r\n"));
    } else {
      std::vector<std::string> l(drop == Drop::DoorSys ? 52 : 20, "");
      l[0] = remote ? "COM1:" : "COM0:";
      l[1] = remote ? "2400" : "0";
      l[9] = "jOHN_o'NEIL";
      l[10] = "Springfield";
      l[14] = "10";
      l[18] = "60";
      l[19] = "GR";
      if (drop == Drop::DoorSys) l[34] = "big  chief";
      std::string s;
      for (const std::string& line : l) s += line + "\r\n";
      ASSERT_TRUE(WriteTextFile(node.nodeDir + "/DOOR.SYS", s));
    }
  }

  void Start() {
    PtyOptions o;
    o.control = remote ? kCtlCaller : kCtlSysop;
    o.cwd = node.nodeDir;
    o.stderrPath = node.dir.File("stderr.txt");
    o.env = {"TZ=UTC", "LD_PRELOAD=" + std::string(kFakeTime), std::string("FAKETIME=") + kStartAt,
             "ASAN_OPTIONS=verify_asan_link_order=0"};
    o.env.insert(o.env.end(), env.begin(), env.end());
    ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
    ASSERT_TRUE(remote ? PtyReadUntil(door, "Log Out", kWait) : PtySysopReadUntil(door, "Log Out", kWait))
        << Stderr();
  }
  // Keys of the sysop (or the caller), without waiting.
  bool Type(const std::string& keys) { return remote ? PtyWrite(door, keys) : PtySysopWrite(door, keys); }
  // Keys, then waits for `then` in what the screen shows next (nothing more
  // after a failed step: each would only wait out its timeout).
  void Keys(const std::string& keys, const std::string& then) {
    if (HasFatalFailure()) return;
    std::string& out = remote ? door.callerOut : door.sysopOut;
    size_t mark = out.size();
    ASSERT_TRUE(Type(keys));
    bool seen = remote ? PtyReadUntil(door, then, kWait, mark) : PtySysopReadUntil(door, then, kWait, mark);
    ASSERT_TRUE(seen) << "after " << keys << "\n" << Stderr();
  }
  // ESC alone: the key decoder waits 50 ms for a sequence behind it.
  void Escape(const std::string& then) {
    usleep(150000);
    Keys("\x1B", then);
  }
  void Quit() {
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Type("q"));
    ASSERT_TRUE(PtyWaitExit(door, kWait));
    EXPECT_EQ(door.exitCode, 0) << Stderr();
  }
  std::string Stderr() {
    std::string s;
    ReadTextFile(node.dir.File("stderr.txt"), s);
    return s;
  }
  // The node directory's files other than the drop file and the log.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> out;
    for (const std::string& n : DosListDirectory(node.nodeDir)) {
      std::string l = Lower(n);
      if (l != "dorinfo1.def" && l != "door.sys" && l != "orvel.log") out.push_back(n);
    }
    return out;
  }
  // The kept texts in the door's unsent/.
  std::vector<std::string> Kept() { return DosListDirectory(node.doorDir + "/unsent"); }
  // A kept text: the caller's name heads it (not this caller's for a text an
  // earlier call left), the text follows a blank line.
  std::string KeptText(const std::string& name, bool earlierCall = false) {
    std::string s;
    EXPECT_TRUE(ReadTextFile(node.doorDir + "/unsent/" + name, s));
    if (earlierCall) {
      EXPECT_EQ(s.rfind("Caller: (an earlier call)\r\nLocation: \r\n", 0), 0u) << s;
    } else {
      EXPECT_EQ(s.rfind("Caller: ", 0), 0u) << s;
      EXPECT_NE(s.find("\r\nLocation: Springfield\r\n"), std::string::npos) << s;
    }
    size_t body = s.find("\r\n\r\n");
    return body == std::string::npos ? s : s.substr(body + 4);
  }
  BaseReport Check() {
    BaseReport r;
    EXPECT_TRUE(CheckArea(areaId, r));
    return r;
  }
  // The verifier tool's verdict on the area (strict: the base is all ours).
  int ToolCheck(std::string* out = nullptr) {
    int rc = -1;
    std::string text = RunCapture({std::string(ORVEL_BUILD_DIR) + "/msgbase-check", "--strict", areaId}, &rc);
    if (out) *out = text;
    return rc;
  }
};

// The rows of a captured pane, trailing blank rows included.
std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  size_t p = 0;
  while (p < screen.size()) {
    size_t e = screen.find('\n', p);
    if (e == std::string::npos) e = screen.size();
    std::string row = screen.substr(p, e - p);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
    p = e + 1;
  }
  return rows;
}

bool SameMessage(const StoredMessage& a, const StoredMessage& b) {
  return a.number == b.number && a.from == b.from && a.to == b.to && a.subject == b.subject &&
         a.lines == b.lines && a.attr == b.attr && a.subfields == b.subfields && a.date == b.date;
}

// ---- Save: the message lands in the base with every field.

struct PostCase {
  Format format;
  Drop drop;
  const char* key;         // the configured SysopMessageKey ("" keeps S)
  bool remote;             // the caller types instead of the sysop
  std::string from, to;    // as stored
};

void PrintTo(const PostCase& c, std::ostream* os) { *os << c.format.name << (c.remote ? " caller" : " sysop"); }

std::string PostCaseName(const ::testing::TestParamInfo<PostCase>& i) {
  const char* drops[] = {"Dorinfo", "DoorSys", "ShortDoorSys"};
  return std::string(i.param.format.name) + drops[static_cast<int>(i.param.drop)] +
         (i.param.remote ? "Caller" : "");
}

struct SysopPostTest : SysopMailTest, ::testing::WithParamInterface<PostCase> {};

TEST_P(SysopPostTest, SavedMessageIsPostedWithItsFields) {
  if (access(kFakeTime, R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed";
  const PostCase& c = GetParam();
  remote = c.remote;
  MakeBase(c.format);
  std::vector<std::string> extra;
  if (*c.key) extra.push_back(std::string("SysopMessageKey=") + c.key);
  Configure(c.format, c.drop, extra);
  BaseReport before = Check();
  ASSERT_TRUE(ReportIsClean(before, false));
  ASSERT_EQ(before.messages.size(), 3u);

  Start();
  std::string key = *c.key ? Lower(c.key) : "s";
  if (c.drop == Drop::ShortDoorSys) {
    // No sysop name in a short DOOR.SYS: the header screen asks for it.
    Keys(key, "To     :");
    Keys("big_CHIEF\r", "Subject:");
  } else {
    Keys(key, "Subject:");
  }
  Keys("Hello_there, Sysop\r", "Press ESCape to save message");
  // Line 4 ends by itself after 70 characters; "tail" begins line 5 and the
  // ESC in its middle keeps it.
  ASSERT_TRUE(Type("First line\r\r  keep_this _As Typed\r" + kLine70 + "tail"));
  Escape("] Abort Message");
  Keys("s", "Log Out");
  Quit();

  EXPECT_TRUE(Leftovers().empty()) << "MSGTXT.TMP is gone: " << Leftovers()[0];
  EXPECT_EQ(node.Log().find("could not be posted"), std::string::npos) << node.Log();
  std::string tool;
  EXPECT_EQ(ToolCheck(&tool), 0) << tool;

  BaseReport after = Check();
  EXPECT_TRUE(ReportIsClean(after, false)) << FormatReport(after);
  ASSERT_EQ(after.messages.size(), 4u) << FormatReport(after);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(SameMessage(after.messages[i], before.messages[i])) << i;
  const StoredMessage& m = after.messages[3];
  EXPECT_EQ(m.from, c.from);
  EXPECT_EQ(m.to, c.to);
  EXPECT_EQ(m.subject, "Hello there, Sysop");

  std::vector<std::string> text = {"First line", "", "  keep_this _As Typed", kLine70, "tail", kTear,
                                   std::string(" * Origin: ") + kOrigin};
  std::vector<std::string> kludges;
  switch (c.format.type) {
    case 1: kludges = {"\x01INTL 2:5/7.1 9", "\x01MSGID 2:5/7.1", kPid}; break;
    case 2: break;   // JAM keeps them in subfields
    default: kludges = {"\x01INTL 9 2:5/7.1", "\x01MSGID 2:5/7.1", kPid}; break;
  }
  std::vector<std::string> lines = kludges;
  lines.insert(lines.end(), text.begin(), text.end());
  EXPECT_EQ(m.lines, lines);

  switch (c.format.type) {
    case 1: {
      EXPECT_EQ(m.board, 7);
      EXPECT_EQ(m.attr & 0x48u, 0x48u) << "private and local";
      EXPECT_EQ(m.attr & 0x22u, 0u) << "not marked outgoing (export off)";
      EXPECT_EQ(m.date, "03-05-26");
      EXPECT_TRUE(m.time == "14:07" || m.time == "14:08") << m.time;
      FidoAddress o = kOrigAddr;
      o.point = 0;   // Hudson headers have no points
      EXPECT_TRUE(m.orig == o) << AddressText(m.orig);
      EXPECT_TRUE(m.dest == kDestAddr) << AddressText(m.dest);
      for (const char* f : {"ECHOMAIL.BBS", "NETMAIL.BBS"})
        EXPECT_FALSE(testbases::Exists(baseDir + "/" + f)) << f;
      break;
    }
    case 2: {
      EXPECT_EQ(m.attr & 0x05u, 0x05u) << "private and local";
      EXPECT_GE(static_cast<int64_t>(m.dateWritten), kStartEpoch);
      EXPECT_LT(static_cast<int64_t>(m.dateWritten), kStartEpoch + 60);
      EXPECT_TRUE(m.orig == kOrigAddr) << AddressText(m.orig);
      EXPECT_TRUE(m.dest == kDestAddr) << AddressText(m.dest);
      std::map<uint16_t, std::vector<std::string>> sf;
      for (const auto& [id, data] : m.subfields) sf[id].push_back(data);
      using V = std::vector<std::string>;
      EXPECT_EQ(sf[0], V{"2:5/7.1"}) << "OADDRESS";
      EXPECT_EQ(sf[1], V{"2:5/9"}) << "DADDRESS";
      EXPECT_EQ(sf[4], V{"2:5/7.1"}) << "MSGID";
      EXPECT_EQ(sf[7], V{"ORVEL 3.2 Linux"}) << "PID";
      EXPECT_TRUE(sf[2000].empty()) << "no INTL kept as a kludge: " << sf[2000][0];
      break;
    }
    default: {
      EXPECT_EQ(m.attr & 0x0101u, 0x0101u) << "private and local";
      EXPECT_EQ(m.date.substr(0, 15), "05 Mar 26  14:0") << m.date;
      EXPECT_GE(m.date.substr(11), "14:07:09");
      EXPECT_LE(m.date.substr(11), "14:08:09");
      EXPECT_TRUE(m.orig == kOrigAddr) << AddressText(m.orig);
      EXPECT_TRUE(m.dest == kDestAddr) << AddressText(m.dest);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SysopPostTest,
    ::testing::Values(PostCase{kHudson, Drop::Dorinfo, "", false, "Night Owl Mcdonald", "Big Chief"},
                      PostCase{kJam, Drop::Dorinfo, "", false, "Night Owl Mcdonald", "Big Chief"},
                      PostCase{kFido, Drop::Dorinfo, "", false, "Night Owl Mcdonald", "Big Chief"},
                      PostCase{kHudson, Drop::DoorSys, "M", false, "John O'Neil", "Big  Chief"},
                      PostCase{kJam, Drop::ShortDoorSys, "", false, "John O'Neil", "Big Chief"},
                      PostCase{kFido, Drop::DoorSys, "", false, "John O'Neil", "Big  Chief"},
                      PostCase{kJam, Drop::Dorinfo, "", true, "Night Owl Mcdonald", "Big Chief"}),
    PostCaseName);

// ---- Abort and an empty subject: nothing posted, the base byte for byte.

struct SysopNothingTest : SysopMailTest, ::testing::WithParamInterface<Format> {};

TEST_P(SysopNothingTest, AbortAndEmptySubjectLeaveTheBaseAlone) {
  const Format& f = GetParam();
  MakeBase(f);
  Configure(f, Drop::Dorinfo);
  std::map<std::string, std::string> before = Snapshot(baseDir);
  Start();
  Keys("s", "Subject:");
  Keys("Dropped\r", "Press ESCape to save message");
  ASSERT_TRUE(Type("not for the base\r"));
  Escape("] Abort Message");
  Keys("x", "");                       // neither S nor A: ignored
  Keys("a", "Log Out");
  EXPECT_TRUE(Leftovers().empty());

  Keys("s", "Subject:");
  size_t mark = door.sysopOut.size();
  Keys("\r", "Log Out");
  EXPECT_EQ(door.sysopOut.find("Press ESCape", mark), std::string::npos) << "no editor after an empty subject";
  Quit();

  EXPECT_TRUE(Snapshot(baseDir) == before) << "the base is unchanged";
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(node.Log().find("could not be posted"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Formats, SysopNothingTest, ::testing::Values(kHudson, kJam, kFido),
                         [](const ::testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

// ---- A call that ends inside the editor (the caller hangs up, or the sysop's
// session is signalled to end) writes and posts nothing.

struct EndCase {
  bool remote;
  int signal;   // 0: the caller hangs up
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << (c.remote ? "caller" : "sysop") << " " << c.signal; }

struct SysopEndTest : SysopMailTest, ::testing::WithParamInterface<EndCase> {};

TEST_P(SysopEndTest, CallEndingInTheEditorPostsNothing) {
  remote = GetParam().remote;
  MakeBase(kHudson);
  Configure(kHudson, Drop::Dorinfo);
  std::map<std::string, std::string> before = Snapshot(baseDir);
  Start();
  Keys("s", "Subject:");
  Keys("Cut off\r", "Press ESCape to save message");
  Keys("half a line", "half a line");
  if (GetParam().signal)
    PtyKill(door, GetParam().signal);
  else
    PtyHangUp(door);
  ASSERT_TRUE(PtyWaitExit(door, 3000)) << "the door ends at once";
  EXPECT_EQ(door.exitCode, 0) << door.termSignal;
  EXPECT_TRUE(Snapshot(baseDir) == before);
  EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, SysopEndTest,
                         ::testing::Values(EndCase{true, 0}, EndCase{true, SIGTERM}, EndCase{false, SIGTERM},
                                           EndCase{false, SIGHUP}),
                         [](const ::testing::TestParamInfo<EndCase>& i) {
                           return std::string(i.param.remote ? "Caller" : "Sysop") +
                                  (i.param.signal == 0 ? "HangsUp" : i.param.signal == SIGTERM ? "Term" : "Hup");
                         });

// ---- A MSGTXT.TMP left by an earlier flow that never posted belongs to that
// message: kept aside, never posted under this caller's name.

TEST_F(SysopMailTest, LeftoverTextIsKeptNotPostedByAbortNorOverwrittenBySave) {
  MakeBase(kFido);
  Configure(kFido, Drop::Dorinfo);
  const std::string older = "an older caller's text\r\n";
  ASSERT_TRUE(WriteTextFile(node.nodeDir + "/msgtxt.tmp", older));
  std::map<std::string, std::string> before = Snapshot(baseDir);
  Start();
  Keys("s", "Subject:");
  Keys("Dropped\r", "Press ESCape to save message");
  ASSERT_TRUE(Type("not for the base"));
  Escape("] Abort Message");
  Keys("a", "Log Out");
  EXPECT_TRUE(Snapshot(baseDir) == before) << FormatReport(Check());
  EXPECT_TRUE(Leftovers().empty());
  std::vector<std::string> left = Kept();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].find("-node-sysopmsg"), std::string::npos) << left[0];
  EXPECT_EQ(KeptText(left[0], true), older);
  EXPECT_NE(node.Log().find("text kept in " + node.doorDir + "/unsent/" + left[0]), std::string::npos) << node.Log();

  Keys("s", "Subject:");
  Keys("Posted\r", "Press ESCape to save message");
  ASSERT_TRUE(Type("only this"));
  Escape("] Abort Message");
  Keys("s", "Log Out");
  Quit();
  BaseReport r = Check();
  ASSERT_EQ(r.messages.size(), 4u);
  EXPECT_EQ(r.messages[3].subject, "Posted");
  EXPECT_EQ(r.messages[3].lines[3], "only this");
  EXPECT_EQ(Kept(), left);
  EXPECT_TRUE(Leftovers().empty());
}

// ---- A post that fails keeps the text beside it and names it in the log.

struct KeptCase {
  Format format;
  bool missingBase;   // else a damaged base that opens but refuses the append
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.format.name; }

std::string KeptCaseName(const ::testing::TestParamInfo<KeptCase>& i) {
  return std::string(i.param.format.name) + (i.param.missingBase ? "Missing" : "Damaged");
}

struct SysopKeptTest : SysopMailTest, ::testing::WithParamInterface<KeptCase> {};

TEST_P(SysopKeptTest, UnpostedTextIsKeptUnderItsOwnName) {
  const KeptCase& c = GetParam();
  if (c.missingBase) {
    basePath = c.format.type == 2 ? baseDir + "/sysop" : baseDir;   // never made
  } else {
    MakeBase(c.format);
    std::string hdr = basePath + ".jhr";
    std::string data;
    ASSERT_TRUE(ReadTextFile(hdr, data));
    data[0] = 'X';   // no JAM signature: the kit will not append
    ASSERT_TRUE(WriteTextFile(hdr, data));
  }
  Configure(c.format, Drop::Dorinfo);
  std::map<std::string, std::string> before = Snapshot(baseDir);
  Start();
  Keys("s", "Subject:");
  Keys("Kept\r", "Press ESCape to save message");
  ASSERT_TRUE(Type("keep me"));
  Escape("] Abort Message");
  Keys("s", "Log Out");
  Quit();

  EXPECT_TRUE(Leftovers().empty()) << "no MSGTXT.TMP";
  std::vector<std::string> left = Kept();
  ASSERT_EQ(left.size(), 1u) << "only the kept text";
  EXPECT_NE(left[0].find("-node-sysopmsg"), std::string::npos) << left[0];
  std::string kept = KeptText(left[0]);
  std::string intl = c.format.type == 3 ? "9 2:5/7.1" : "2:5/7.1 9";
  EXPECT_EQ(kept, "\x01INTL " + intl + "\r\x01MSGID 2:5/7.1\r\n" + kPid + "\rkeep me\r\n" + kTear + "\r\n * Origin: " +
                      kOrigin + "\r\n");
  std::string log = node.Log();
  size_t at = log.find("could not be posted");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("could not be posted", at + 1), std::string::npos) << "one line";
  size_t eol = log.find('\n', at);
  EXPECT_NE(log.substr(at, eol - at).find(left[0]), std::string::npos) << "the line names the file: " << log;
  const char* reason = c.format.type == 4 ? "(no message base configured)"
                       : c.missingBase    ? "(no directory "
                                          : "sysop.jhr has no JAM area header)";
  EXPECT_NE(log.substr(at, eol - at).find(reason), std::string::npos) << "the line gives the reason: " << log;
  EXPECT_TRUE(Snapshot(baseDir) == before);
}

INSTANTIATE_TEST_SUITE_P(Failures, SysopKeptTest,
                         ::testing::Values(KeptCase{kHudson, true}, KeptCase{kJam, true}, KeptCase{kFido, true},
                                           KeptCase{kJam, false}, KeptCase{kNoFormat, true}),
                         KeptCaseName);

// ---- A base directory without its base: the first post creates the base.

struct SysopNewBaseTest : SysopMailTest, ::testing::WithParamInterface<Format> {};

TEST_P(SysopNewBaseTest, FirstPostCreatesTheBase) {
  const Format& f = GetParam();
  ASSERT_EQ(::mkdir(baseDir.c_str(), 0755), 0);
  basePath = f.type == 2 ? baseDir + "/sysop" : baseDir;
  areaId = f.type == 2 ? "j" + basePath : "h007" + baseDir + "/";
  Configure(f, Drop::Dorinfo);
  Start();
  Keys("s", "Subject:");
  Keys("New base\r", "Press ESCape to save message");
  ASSERT_TRUE(Type("the first message"));
  Escape("] Abort Message");
  Keys("s", "Log Out");
  Quit();
  BaseReport r = Check();
  EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
  ASSERT_EQ(r.messages.size(), 1u) << FormatReport(r);
  EXPECT_EQ(r.messages[0].number, 1u);
  EXPECT_EQ(r.messages[0].subject, "New base");
  EXPECT_EQ(DosListDirectory(baseDir).size(), f.type == 2 ? 4u : 5u);
  EXPECT_EQ(node.Log().find("could not be posted"), std::string::npos) << node.Log();
  EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, SysopNewBaseTest, ::testing::Values(kHudson, kJam),
                         [](const ::testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

// ---- The sysop's terminal in tmux: 70 lines scroll the editor, not the status line.

TEST_F(SysopMailTest, SeventyLinesScrollInsideTheWindowAndEndTheInput) {
  MakeBase(kJam);
  Configure(kJam, Drop::Dorinfo);
  Tmux t;
  ASSERT_TRUE(t.Start("cd " + ShellQuote(node.nodeDir) + " && exec " + ShellQuote(node.Door()) + " 2>" +
                      ShellQuote(node.dir.File("stderr.txt"))));
  ASSERT_TRUE(t.WaitFor("Log Out", kWait)) << t.Capture();
  ASSERT_TRUE(t.SendText("s"));
  ASSERT_TRUE(t.WaitFor("Subject:", kWait)) << t.Capture();
  ASSERT_TRUE(t.SendText("Seventy\r"));
  ASSERT_TRUE(t.WaitFor("Press ESCape to save message", kWait)) << t.Capture();
  std::string text;
  for (int n = 1; n <= 70; ++n) text += "Line " + std::to_string(n) + "\r";
  ASSERT_TRUE(t.SendText(text));
  ASSERT_TRUE(t.WaitFor("] Abort Message", kWait)) << t.Capture();
  std::vector<std::string> rows = Rows(t.Capture());
  ASSERT_EQ(rows.size(), 25u) << t.Capture();
  EXPECT_EQ(rows[0], "50:Line 50") << "lines 1 to 49 have scrolled away";
  EXPECT_EQ(rows[20], "70:Line 70");
  EXPECT_EQ(rows[21], "");
  EXPECT_EQ(rows[22], "[S] Save Message         [A] Abort Message");
  EXPECT_EQ(rows[23], "");
  EXPECT_EQ(rows[24].rfind("night_owl mcdonald of Springfield", 0), 0u) << "the status line stays: " << rows[24];
  ASSERT_TRUE(t.SendText("s"));
  ASSERT_TRUE(t.WaitFor("Log Out", kWait)) << t.Capture();
  ASSERT_TRUE(t.SendText("q"));
  int status = -1;
  ASSERT_TRUE(t.WaitExit(kWait, &status));
  EXPECT_EQ(status, 0);

  BaseReport r = Check();
  ASSERT_EQ(r.messages.size(), 4u);
  const std::vector<std::string>& lines = r.messages[3].lines;
  ASSERT_EQ(lines.size(), 72u) << "70 lines, tear and origin";
  for (int n = 1; n <= 70; ++n) EXPECT_EQ(lines[static_cast<size_t>(n - 1)], "Line " + std::to_string(n));
  EXPECT_EQ(lines[70], kTear);
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace

// ---- Another program holds the base's lock (a tosser run): the door waits a
// bounded time, watching its caller, then keeps the text for later.

// A helper process holding the write lock a tosser takes; gone with the object.
struct LockHolder {
  pid_t pid = -1;
  bool Hold(const std::string& file, off_t start) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    pid = fork();
    if (pid == 0) {
      int fd = open(file.c_str(), O_RDWR);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = start;
      fl.l_len = 1;
      char ok = fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 1 : 0;
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    bool held = pid > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
    return held;
  }
  ~LockHolder() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

struct LockCase {
  Format format;
  int end;   // 0: the lock wait runs out; SIGTERM; -1: the caller hangs up
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.format.name << " " << c.end; }

struct SysopLockTest : SysopMailTest, ::testing::WithParamInterface<LockCase> {};

TEST_P(SysopLockTest, HeldLockEndsTheWaitOnHangUpOrKeepsTheText) {
  const LockCase& c = GetParam();
  remote = true;
  MakeBase(c.format);
  Configure(c.format, Drop::Dorinfo);
  std::map<std::string, std::string> before = Snapshot(baseDir);
  LockHolder tosser;
  if (c.format.type == 1)
    ASSERT_TRUE(tosser.Hold(baseDir + "/MSGINFO.BBS", kHudsonLockOffset));
  else
    ASSERT_TRUE(tosser.Hold(basePath + ".jhr", 0));
  env = {"ORVEL_LOCK_WAIT_MS=1500"};
  Start();
  Keys("s", "Subject:");
  Keys("Busy\r", "Press ESCape to save message");
  ASSERT_TRUE(Type("wait for me"));
  Escape("] Abort Message");
  ASSERT_TRUE(Type("s"));
  if (c.end != 0) {
    usleep(400000);   // the door now waits for the lock
    if (c.end < 0)
      PtyHangUp(door);
    else
      PtyKill(door, c.end);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(PtyWaitExit(door, 3000)) << "the lock wait ends with the call";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_EQ(door.exitCode, 0) << door.termSignal;
  } else {
    size_t mark = door.callerOut.size();
    ASSERT_TRUE(PtyReadUntil(door, "your message will reach the sysop later.", kWait, mark));
    ASSERT_TRUE(PtyReadUntil(door, "Log Out", kWait, mark));
    Quit();
    EXPECT_TRUE(Leftovers().empty()) << "no MSGTXT.TMP";
    std::vector<std::string> left = Kept();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(KeptText(left[0]).find("wait for me"), std::string::npos);
    std::string log = node.Log();
    EXPECT_NE(log.find("could not be posted (base locked); text kept in " + node.doorDir + "/unsent/" + left[0]),
              std::string::npos)
        << log;
  }
  std::map<std::string, std::string> after = Snapshot(baseDir);
  after.erase(kHudsonUnlockFile);   // the request to the holder to let go
  EXPECT_TRUE(after == before);
}

INSTANTIATE_TEST_SUITE_P(Holders, SysopLockTest,
                         ::testing::Values(LockCase{kHudson, 0}, LockCase{kJam, 0}, LockCase{kHudson, SIGTERM},
                                           LockCase{kJam, SIGTERM}, LockCase{kJam, -1}, LockCase{kHudson, -1}),
                         [](const ::testing::TestParamInfo<LockCase>& i) {
                           return std::string(i.param.format.name) +
                                  (i.param.end == 0 ? "WaitRunsOut" : i.param.end < 0 ? "HangUp" : "Term");
                         });
