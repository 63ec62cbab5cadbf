// The real door with a remote caller on a pty uploading a message with lrzsz
// (sx, sb, sz on the caller's side, the default protocol slots with the
// receive wrappers on the door's side), a transfer that breaks off, a caller
// name full of shell syntax, and local mode.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <memory>
#include <sys/stat.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "door/doorapp.h"
#include "door/msgfiles.h"
#include "e2e/doorsession.h"
#include "platform/dosfile.h"
#include "platform/uploadlock.h"
#include "support/callerprogram.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

constexpr int kWait = 10000;
constexpr int kTransferWaitMs = 30000;
const std::string E = "\x1B";

const std::string kProtocolPrompt = "> To Abort";
std::string kNothingReceivedLine() { return "Nothing was received, the message stays as it was."; }

struct UploadTest : DoorSession {

  void SetUp() override {
    ASSERT_TRUE(node.Ready());
    for (const char* w : {"orvel-receive", "orvel-rx", "orvel-rb", "orvel-rz"})
      ASSERT_TRUE(CopyFile(std::string(ORVEL_BUILD_DIR) + "/" + w, node.doorDir + "/" + w)) << w;
    third = node.dir.File("messages/third");
    ASSERT_TRUE(node.WriteConfig({"UploadEnabled=1", "OutputFile3=" + third, "OutputEnterPrompt3=1"}));
    ASSERT_TRUE(node.WriteDorinfo());
    ASSERT_TRUE(node.WriteMessage("previous ansi", "previous ascii"));
    ASSERT_TRUE(WriteTextFile(third + ".asc", "third ascii"));
  }
  void Start(PtyProcess& door, const std::vector<std::string>& env = {}) {
    PtyOptions o;
    o.cwd = node.nodeDir;
    o.stderrPath = node.dir.File("stderr.txt");
    o.env = env;
    o.unsetEnv = {"COMSPEC"};
    ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
    ASSERT_TRUE(PtyReadUntil(door, menu, kWait));
  }
  // Nothing the upload used is left in the door directory.
  void ExpectDoorDirClean() {
    for (const std::string& n : DosListDirectory(node.doorDir)) {
      EXPECT_NE(n, "up.txt");
      EXPECT_NE(n.rfind(".orvel-receive", 0), 0u) << n;
    }
  }
};

struct Protocol {
  const char* key;
  const char* sender;
};
struct LrzszUpload : UploadTest, ::testing::WithParamInterface<Protocol> {};
void PrintTo(const Protocol& p, std::ostream* os) { *os << p.sender; }

TEST_P(LrzszUpload, FilteredFirst14LinesReplaceTheAnsiFilesOnly) {
  // 20 lines; line 2 holds ESC[2J twice and loses only the first.
  std::string text;
  std::vector<std::string> want;
  for (int i = 1; i <= 20; ++i) {
    std::string line = i == 2 ? E + "[2J" + E + "[1;32mgreen" + E + "[2J" : "upload line " + std::to_string(i);
    text += line + "\r\n";
    if (i <= 14) want.push_back(i == 2 ? E + "[1;32mgreen" + E + "[2J" : line);
  }
  TempDir home;
  std::string sent = home.File("mymsg.ans");
  ASSERT_TRUE(WriteTextFile(sent, text));

  PtyProcess door;
  Start(door);
  Keys(door, "u", "ZMODEM");
  EXPECT_NE(door.callerOut.find("Upload Function Help"), std::string::npos);
  Keys(door, GetParam().key, kProtocolPrompt);
  int rc = RunCallerProgram(door, {GetParam().sender, sent}, home.File("sender.err"));
  EXPECT_EQ(rc, 0) << File(home.File("sender.err"));
  size_t after = door.callerOut.rfind(kProtocolPrompt);
  ASSERT_TRUE(PtyReadUntil(door, menu, kWait, after));
  Quit(door);

  std::string body = E + "[1;33;40mNight Owl Said:" + E + "[0m\r\n";
  for (const auto& l : want) body += l + "\r\n";
  EXPECT_EQ(File(node.slot + ".ANS"), BuiltInAnsiHeader() + body + BuiltInAnsiFooter());
  EXPECT_EQ(File(third + ".ANS"), BuiltInAnsiHeader() + body + BuiltInAnsiFooter() + "\x01");
  EXPECT_EQ(File(node.slot + ".asc"), "previous ascii");
  EXPECT_EQ(File(third + ".asc"), "third ascii");
  ExpectDoorDirClean();
  std::string log = node.Log();
  EXPECT_NE(log.find(std::string(">\xFE USER Uploads new with") + "orvel-r"), std::string::npos);
  EXPECT_NE(log.find(">\xFE New Uploaded message saved (ansi)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Default, LrzszUpload,
                         ::testing::Values(Protocol{"x", "sx"}, Protocol{"y", "sb"}, Protocol{"z", "sz"}),
                         [](const auto& info) { return std::string(info.param.sender); });

// XMODEM pads the last block with Ctrl-Z: a short file (not a multiple of
// 128 bytes) gives exactly its own lines, with or without an end on the last.
TEST_F(UploadTest, XmodemPaddingOfAShortFileIsDropped) {
  TempDir home;
  PtyProcess door;
  Start(door);
  for (std::string text :
       {"first line\r\nsecond line\r\nthird line\r\n", "first line\r\nsecond line\r\nthird line"}) {
    SCOPED_TRACE(text.size());
    ASSERT_NE(text.size() % 128, 0u);
    std::string sent = home.File("short.ans");
    ASSERT_TRUE(WriteTextFile(sent, text));
    Keys(door, "u", "ZMODEM");
    Keys(door, "x", kProtocolPrompt);
    int rc = RunCallerProgram(door, {"sx", sent}, home.File("sender.err"));
    EXPECT_EQ(rc, 0) << File(home.File("sender.err"));
    ASSERT_TRUE(PtyReadUntil(door, menu, kWait, door.callerOut.rfind(kProtocolPrompt)));

    std::string body =
        E + "[1;33;40mNight Owl Said:" + E + "[0m\r\nfirst line\r\nsecond line\r\nthird line\r\n";
    for (int i = 4; i <= 14; ++i) body += "\r\n";  // a message always has its 14 rows
    std::string ans = File(node.slot + ".ANS");
    EXPECT_EQ(ans, BuiltInAnsiHeader() + body + BuiltInAnsiFooter());
    EXPECT_EQ(File(third + ".ANS"), BuiltInAnsiHeader() + body + BuiltInAnsiFooter() + "\x01");
    EXPECT_EQ(ans.find('\x1A'), std::string::npos);
    EXPECT_EQ(File(third + ".ANS").find('\x1A'), std::string::npos);
  }
  Quit(door);
  EXPECT_EQ(File(node.slot + ".asc"), "previous ascii");
  ExpectDoorDirClean();
}

// A sender that gives up half-way leaves the current message as it was.
TEST_F(UploadTest, BrokenTransferKeepsTheCurrentMessage) {
  TempDir home;
  std::string big(400000, 'x');
  ASSERT_TRUE(WriteTextFile(home.File("big.txt"), big));
  PtyProcess door;
  Start(door);
  Keys(door, "u", "ZMODEM");
  Keys(door, "z", kProtocolPrompt);
  // The line breaks down after 100 kB of 400; the caller then cancels the
  // receiver with the usual row of Ctrl-X.
  size_t passed = 0;
  RunCallerProgram(door, {"sz", home.File("big.txt")}, home.File("sender.err"), 100000, &passed);
  EXPECT_EQ(passed, 100000u) << "the sender got going";
  PtyWrite(door, std::string(10, '\x18') + std::string(10, '\b'));
  size_t after = door.callerOut.size();
  ASSERT_TRUE(PtyReadUntil(door, menu, kTransferWaitMs, after));
  Quit(door);
  EXPECT_EQ(File(node.slot + ".ANS"), "previous ansi");
  EXPECT_EQ(File(node.slot + ".asc"), "previous ascii");
  ExpectDoorDirClean();
  EXPECT_EQ(node.Log().find("New Uploaded message saved"), std::string::npos);
}

// Another node holding the upload lock: this door neither receives into, reads
// nor deletes that node's up.txt until the lock is let go, then uploads.
TEST_F(UploadTest, WaitsForAnotherNodesUploadToFinish) {
  TempDir home;
  ASSERT_TRUE(WriteTextFile(home.File("mine.txt"), "my own message\r\n"));
  std::string upTxt = node.doorDir + "/up.txt";
  ASSERT_TRUE(WriteTextFile(upTxt, "the other node's message\r\n"));
  UploadLock other;
  ASSERT_EQ(UploadLockTry(other, node.doorDir + "/up.lck"), kUploadLockHeld);

  PtyProcess door;
  Start(door);
  Keys(door, "u", "ZMODEM");
  Keys(door, "z", kProtocolPrompt);
  PtyDrain(door, 600);
  EXPECT_EQ(File(upTxt), "the other node's message\r\n");
  EXPECT_EQ(File(node.slot + ".ANS"), "previous ansi");

  ASSERT_TRUE(DosDelete(upTxt));   // the other node is done with it
  UploadLockRelease(other);
  int rc = RunCallerProgram(door, {"sz", home.File("mine.txt")}, home.File("sender.err"));
  EXPECT_EQ(rc, 0) << File(home.File("sender.err"));
  size_t mark = door.callerOut.size();
  bool back = PtyReadUntil(door, menu, kWait, door.callerOut.rfind(kProtocolPrompt));
  if (!back) {
    std::string esc;
    for (unsigned char c : door.callerOut.substr(mark)) { if (c < 32 || c > 126) { char b[8]; snprintf(b, 8, "<%02x>", c); esc += b; } else esc += c; }
    ADD_FAILURE() << esc.substr(0, 2000) << "\nLOG " << node.Log() << "\nERR " << File(node.dir.File("stderr.txt")) << "\nSND " << File(home.File("sender.err"));
  }
  ASSERT_TRUE(back);
  Quit(door);
  EXPECT_NE(File(node.slot + ".ANS").find("\r\nmy own message\r\n"), std::string::npos);
  ExpectDoorDirClean();
}

// Another node that keeps the upload lock for the whole wait: the caller is
// told, the sysop finds it in the log, and the call goes on at the menu.
TEST_F(UploadTest, AnotherNodesUploadThatNeverEndsIsGivenUpOn) {
  UploadLock other;
  ASSERT_EQ(UploadLockTry(other, node.doorDir + "/up.lck"), kUploadLockHeld);
  PtyProcess door;
  Start(door, {"ORVEL_LOCK_WAIT_MS=200"});   // four lock waits: 0.8 s
  Keys(door, "u", "ZMODEM");
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "z"));
  ASSERT_TRUE(PtyReadUntil(door, "Another node is still uploading; please try again later.", kWait, mark));
  ASSERT_TRUE(PtyReadUntil(door, menu, kWait, mark));
  EXPECT_NE(node.Log().find("held " + node.doorDir + "/up.lck for the whole wait"), std::string::npos) << node.Log();
  EXPECT_EQ(File(node.slot + ".ANS"), "previous ansi");
  Quit(door);
  UploadLockRelease(other);
}

// A caller who hangs up while waiting for another node's upload ends the call.
TEST_F(UploadTest, HangUpWhileWaitingForTheLockEndsTheCall) {
  UploadLock other;
  ASSERT_EQ(UploadLockTry(other, node.doorDir + "/up.lck"), kUploadLockHeld);
  PtyProcess door;
  Start(door);
  Keys(door, "u", "ZMODEM");
  Keys(door, "z", kProtocolPrompt);
  PtyHangUp(door);
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
  EXPECT_EQ(File(node.slot + ".ANS"), "previous ansi");
}

// A caller who hangs up just as the driver starts (the moment the wrapper
// makes its work directory): the door ends at once and nothing of the
// wrapper stays behind, whenever the hang-up falls.
TEST_F(UploadTest, HangUpAsTheDriverStartsLeavesNothingBehind) {
  for (int delayMs : {0, 2, 5, 10, 20, 40, 80}) {
    PtyProcess door;
    Start(door);
    Keys(door, "u", "ZMODEM");
    ASSERT_TRUE(PtyWrite(door, "z"));
    usleep(delayMs * 1000);
    PtyHangUp(door);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PtyWaitExit(door, kWait));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000)) << delayMs << " ms";
    EXPECT_EQ(door.exitCode, 0) << delayMs << " ms";
  }
  usleep(200000);   // a wrapper the door's kill reached late is gone by now
  // A run killed outright has its directory cleared by the next run.
  ASSERT_EQ(mkdir((node.doorDir + "/.orvel-receive.999999999.AbCdEf").c_str(), 0700), 0);
  PtyProcess door;
  Start(door);
  Keys(door, "u", "ZMODEM");
  Keys(door, "z", kProtocolPrompt);
  PtyDrain(door, 300);
  PtyWrite(door, std::string(10, '\x18') + std::string(10, '\b'));
  ASSERT_TRUE(PtyReadUntil(door, menu, kTransferWaitMs, door.callerOut.rfind(kProtocolPrompt)));
  Quit(door);
  ExpectDoorDirClean();
}

// Several nodes of one door whose callers upload at the same moment: the
// upload lock takes them one after the other, each waiting node keeps its
// caller's sender in hand, and every upload ends a few seconds after the one
// before it.
struct ManyUploads : UploadTest, ::testing::WithParamInterface<int> {};

TEST_P(ManyUploads, NodesUploadingAtOnceFinishOneAfterTheOther) {
  const int nodes = GetParam();
  TempDir home;
  std::vector<std::string> dirs;
  for (int i = 0; i < nodes; ++i) {
    std::string dir = node.dir.File("node" + std::to_string(i + 2));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string drop;
    ASSERT_TRUE(ReadTextFile(node.nodeDir + "/DORINFO1.DEF", drop));
    ASSERT_TRUE(WriteTextFile(dir + "/DORINFO1.DEF", drop));
    ASSERT_TRUE(WriteTextFile(home.File("msg" + std::to_string(i) + ".txt"),
                              "message of node " + std::to_string(i) + "\r\n" + std::string(200000, 'x')));
    dirs.push_back(dir);
  }
  std::vector<std::unique_ptr<PtyProcess>> doors;
  for (int i = 0; i < nodes; ++i) {
    doors.push_back(std::make_unique<PtyProcess>());
    PtyOptions o;
    o.cwd = dirs[i];
    o.unsetEnv = {"COMSPEC"};
    ASSERT_TRUE(PtySpawn(*doors[i], {node.Door()}, o));
    ASSERT_TRUE(PtyReadUntil(*doors[i], menu, kWait));
    Keys(*doors[i], "u", "ZMODEM");
  }
  std::vector<int> rc(nodes, -1);
  std::vector<int64_t> doneMs(nodes, 0);
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> callers;
  for (int i = 0; i < nodes; ++i) {
    callers.emplace_back([&, i] {
      PtyProcess& door = *doors[i];
      if (!PtyWrite(door, "z") || !PtyReadUntil(door, kProtocolPrompt, kWait)) return;
      rc[i] = RunCallerProgram(door, {"sz", home.File("msg" + std::to_string(i) + ".txt")},
                               home.File("sender" + std::to_string(i) + ".err"));
      if (PtyReadUntil(door, menu, kTransferWaitMs, door.callerOut.rfind(kProtocolPrompt)))
        doneMs[i] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                        .count();
    });
  }
  for (auto& t : callers) t.join();
  std::vector<int64_t> order;
  for (int i = 0; i < nodes; ++i) {
    EXPECT_EQ(rc[i], 0) << "node " << i << ": " << File(home.File("sender" + std::to_string(i) + ".err"));
    EXPECT_GT(doneMs[i], 0) << "node " << i << " back at the menu";
    order.push_back(doneMs[i]);
  }
  int last = static_cast<int>(std::max_element(doneMs.begin(), doneMs.end()) - doneMs.begin());
  EXPECT_NE(File(node.slot + ".ANS").find("message of node " + std::to_string(last) + "\r\n"), std::string::npos)
      << "the last upload is the current message";
  std::sort(order.begin(), order.end());
  for (size_t i = 0; i < order.size(); ++i)
    EXPECT_LT(order[i] - (i ? order[i - 1] : 0), 5000) << "upload " << i + 1 << " of " << nodes;
  for (auto& d : doors) {
    size_t mark = d->callerOut.size();
    ASSERT_TRUE(PtyWrite(*d, "q"));
    ASSERT_TRUE(PtyWaitExit(*d, kWait)) << d->callerOut.substr(mark);
    EXPECT_EQ(d->exitCode, 0);
  }
  ExpectDoorDirClean();
}

INSTANTIATE_TEST_SUITE_P(Nodes, ManyUploads, ::testing::Values(2, 4));

// The caller's link is a socket (a BBS that hands the door its telnet
// connection) and the caller hangs up while the driver runs: the door ends
// the driver and itself well within a second.
TEST_F(UploadTest, SocketHangUpWhileTheDriverRunsEndsTheDoorAtOnce) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(sv[1], 0);
    dup2(sv[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    if (chdir(node.nodeDir.c_str()) != 0) _exit(126);
    unsetenv("COMSPEC");
    execl(node.Door().c_str(), node.Door().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(sv[1]);
  std::string got;
  auto readUntil = [&](const std::string& what) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (got.find(what) == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{sv[0], POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = read(sv[0], buf, sizeof buf);
      if (n <= 0) return false;
      got.append(buf, static_cast<size_t>(n));
    }
    return got.find(what) != std::string::npos;
  };
  EXPECT_TRUE(readUntil(menu));
  ASSERT_EQ(write(sv[0], "u", 1), 1);
  EXPECT_TRUE(readUntil("ZMODEM"));
  ASSERT_EQ(write(sv[0], "z", 1), 1);
  EXPECT_TRUE(readUntil(kProtocolPrompt));
  usleep(300000);   // rz is running now and waits for the sender
  auto start = std::chrono::steady_clock::now();
  close(sv[0]);
  int status = 0;
  pid_t r = 0;
  while ((r = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    usleep(5000);
  auto took = std::chrono::steady_clock::now() - start;
  if (r == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_EQ(r, pid) << "the door ends with the call";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_LT(took, std::chrono::milliseconds(500));
  usleep(200000);
  ExpectDoorDirClean();
}

// Escape from the protocol menu changes nothing.
TEST_F(UploadTest, EscapeReturnsToTheMenu) {
  PtyProcess door;
  Start(door);
  Keys(door, "u", "ZMODEM");
  std::string list = door.callerOut.substr(door.callerOut.find("to return:"));
  for (const char* p : {"XMODEM", "YMODEM", "ZMODEM"}) EXPECT_NE(list.find(p), std::string::npos) << p;
  EXPECT_EQ(list.find("<FREE>"), std::string::npos);
  std::string help = E + "[40m" + E + "[2J" + E + "[H" + E + "[44m " + kProgramTitle + std::string(9, ' ') + E +
                     "[37mUpload Function Help" + std::string(10, ' ') + E + "[40m" +
                     "You can upload messages to the next caller with this function.\r\n" + E +
                     "[0mBut this option is restricted ..\r\n\r\n" + E +
                     "[1;32mThe ansi/ascii file you upload may not be longer than " + E + "[33m14 " + E +
                     "[32mlines ,with a max\r\nwidth of " + E + "[33m80 " + E +
                     "[32mcolumns ,else some data will be lost ..\r\n\r\n"
                     "Create with your favourite ANSI Editor an ansi or ascii file with your message.\r\n\r\n\r\n" +
                     E + "[36mPlease choose one of the protocols below, or press " + E + "[33mESC " + E +
                     "[36mto return:" + E + "[0m\r\n\n\r";
  EXPECT_NE(door.callerOut.find(help), std::string::npos) << "the help screen byte for byte";
  Keys(door, "\x1B", menu);
  Quit(door);
  EXPECT_EQ(File(node.slot + ".ANS"), "previous ansi");
  EXPECT_EQ(node.Log().find("USER Uploads new with"), std::string::npos);
}

// DOOR.SYS hands the caller's name over as it stands.
bool WriteDoorSys(DoorNode& node, const std::string& name) {
  std::vector<std::string> l(52, "0");
  l[0] = "COM1:";
  l[1] = "2400";
  l[9] = name;
  l[10] = "Springfield";
  l[14] = "10";
  l[18] = "60";
  l[19] = "GR";
  l[34] = "Big Chief";
  std::string s;
  for (const auto& x : l) s += x + "\r\n";
  return WriteTextFile(node.nodeDir + "/DOOR.SYS", s);
}

TEST_F(UploadTest, CallerNameReachesTheCommandAsLiteralText) {
  for (const std::string name : {"Bob;touch PWNED", "$(touch PWNED)", "Bob;touch${IFS}PWNED", "`touch${IFS}PWNED`",
                                 "O'Hara;>PWNED"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(node.WriteConfig({"UploadEnabled=1", "DropFileType=2", "ProtocolCommand1=printf [%s] %U"}));
    ASSERT_TRUE(WriteDoorSys(node, name));
    PtyProcess door;
    Start(door);
    Keys(door, "u", "XMODEM");
    std::string literal = name;
    for (char& c : literal)
      if (c == ' ') c = '_';
    Keys(door, "x", "[" + literal + "][" + node.doorDir + "/up.txt]");
    ASSERT_TRUE(PtyReadUntil(door, menu, kWait, door.callerOut.rfind(kProtocolPrompt)));
    Quit(door);
    for (const std::string& dir : {node.nodeDir, node.doorDir, node.dir.path})
      for (const std::string& n : DosListDirectory(dir)) EXPECT_EQ(n.find("PWNED"), std::string::npos) << dir;
    EXPECT_EQ(File(node.slot + ".ANS"), "previous ansi");
  }
}

// Local mode: the sysop types the path of a file, which is read and kept.
TEST_F(UploadTest, LocalModeReadsTheSysopsFileAndKeepsIt) {
  ASSERT_TRUE(node.WriteDorinfo(false));
  std::string file = node.dir.File("local.ans");
  ASSERT_TRUE(WriteTextFile(file, "local one\r\nlocal two\r\n"));
  PtyProcess door;
  PtyOptions o;
  o.control = kCtlSysop;
  o.cwd = node.nodeDir;
  o.stderrPath = node.dir.File("stderr.txt");
  ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
  ASSERT_TRUE(PtySysopReadUntil(door, "Log Out", kWait));
  size_t mark = door.sysopOut.size();
  ASSERT_TRUE(PtySysopWrite(door, "u"));
  ASSERT_TRUE(PtySysopReadUntil(door, "inputfile :", kWait, mark));
  mark = door.sysopOut.size();
  ASSERT_TRUE(PtySysopWrite(door, file + "\r"));
  ASSERT_TRUE(PtySysopReadUntil(door, "Log Out", kWait, mark));
  ASSERT_TRUE(PtySysopWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
  std::string ans = File(node.slot + ".ANS");
  EXPECT_NE(ans.find(" Said:" + E + "[0m\r\nlocal one\r\nlocal two\r\n\r\n"), std::string::npos);
  EXPECT_TRUE(DosIsFile(file));
  EXPECT_EQ(File(node.slot + ".asc"), "previous ascii");
  EXPECT_NE(node.Log().find("\xFE Sysop  Uploads new Ansi in local-mode"), std::string::npos);
}

// A door directory on a read-only file system: the caller is told in one
// line and the log says why, before any driver runs.
TEST_F(UploadTest, ReadOnlyDoorDirectoryIsSaidAndLogged) {
  int rc = -1;
  RunCapture({"/usr/bin/unshare", "-m", "--propagation", "private", "true"}, &rc);
  if (rc != 0) GTEST_SKIP() << "no mount namespace here";
  PtyProcess door;
  PtyOptions o;
  o.cwd = node.nodeDir;
  o.stderrPath = node.dir.File("stderr.txt");
  o.unsetEnv = {"COMSPEC"};
  // The door's own directory becomes read-only for this door alone; the
  // shell execs the door, so the BBS's signals still reach it.
  ASSERT_TRUE(PtySpawn(door, {"/usr/bin/unshare", "-m", "--propagation", "private", "sh", "-c",
                              "mount --bind -o ro \"$0\" \"$0\" && exec \"$1\"", node.doorDir, node.Door()},
                       o));
  ASSERT_TRUE(PtyReadUntil(door, menu, kWait)) << File(node.dir.File("stderr.txt"));
  Keys(door, "u", "ZMODEM");
  size_t mark = door.callerOut.size();
  Keys(door, "z", "Uploads are not possible at the moment, the sysop has been told.");
  ASSERT_TRUE(PtyReadUntil(door, menu, kWait, mark));
  EXPECT_EQ(door.callerOut.find("Start Protocol", mark), std::string::npos) << "no driver was started";
  Quit(door);
  std::string log = node.Log();
  EXPECT_NE(log.find("! Upload failed: cannot create files in " + node.doorDir + "/: Read-only file system"),
            std::string::npos) << log;
  EXPECT_EQ(File(node.slot + ".ANS"), "previous ansi");
}

// Every way a driver can fail ends in the log with its reason, and on this
// headless node the driver's own complaints follow there, prefixed and
// printable; the caller gets one line.
TEST_F(UploadTest, DriverFailuresAreLoggedWithTheDriversComplaints) {
  const std::string script = node.doorDir + "/driver.sh";
  const std::string up = node.doorDir + "/up.txt";
  struct Case {
    const char* what;
    std::string body;          // the driver (sh script); its last argument is the target
    std::string callerLine;
    std::vector<std::string> logLines;
    std::string message;       // in the .ANS afterwards
  };
  const Case cases[] = {
      {"complains and gives up",
       "printf 'rz: cannot\\001 open\\033[31m here\\r\\n\\tsecond line\\n' >&2; exit 3\n", kNothingReceivedLine(),
       {"! Upload failed: the driver ended with exit status 3 and left no " + up, "  driver: rz: cannot open[31m here",
        "  driver: second line"},
       "previous ansi"},
      {"cannot be found", "no-such-driver-here \"$@\"\n", kNothingReceivedLine(),
       {"! Upload failed: the driver ended with exit status 127 and left no " + up, "no-such-driver-here: not found"},
       "previous ansi"},
      {"ends well without a file", "exit 0\n", kNothingReceivedLine(),
       {"! Upload failed: the driver ended well and left no " + up}, "previous ansi"},
      {"leaves a file but ends with 2", "for t; do :; done; printf 'kept one\\r\\n' > \"$t\"; exit 2\n", "",
       {"! Upload driver ended with exit status 2, its file is used"}, "kept one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteTextFile(script, c.body));
    ASSERT_TRUE(node.WriteConfig({"UploadEnabled=1", "ProtocolCommand1=sh " + script}));
    ASSERT_TRUE(node.WriteMessage("previous ansi", "previous ascii"));
    ASSERT_TRUE(WriteTextFile(node.nodeDir + "/ORVEL.LOG", ""));
    PtyProcess door;
    Start(door);
    Keys(door, "u", "XMODEM");
    size_t mark = door.callerOut.size();
    Keys(door, "x", kProtocolPrompt);
    ASSERT_TRUE(PtyReadUntil(door, menu, kWait, mark));
    if (!c.callerLine.empty()) {
      EXPECT_NE(door.callerOut.find(c.callerLine, mark), std::string::npos);
    }
    Quit(door);
    std::string log = node.Log();
    for (const std::string& want : c.logLines) EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
    for (unsigned char ch : log) EXPECT_TRUE(ch >= 0x20 || ch == '\r' || ch == '\n') << "control " << int(ch);
    EXPECT_NE(File(node.slot + ".ANS").find(c.message), std::string::npos);
    EXPECT_FALSE(DosIsFile(up));
  }
}

}  // namespace
