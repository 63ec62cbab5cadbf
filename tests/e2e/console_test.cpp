// A headless door (the caller's pty as its link and controlling terminal, as
// a BBS starts it) and the sysop at orvelmon in real terminals (tmux): the
// viewer sees what a local console shows, the local keys work from it, a page
// rings in the watch form, the sysop chats and shells from the viewer and
// hangs up; other users and a second viewer are refused; a killed door's
// socket does not stay behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/consolesocket.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"
#include "support/tmux.h"

namespace {

constexpr int kWait = 10000;
constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// The doors' wall clock starts just after a full minute, so no minute of the
// caller's time runs out while a test compares screens or counts minutes.
std::vector<std::string> ClockEnv() {
  if (access(kFakeTime, R_OK) != 0) return {};
  return {"TZ=UTC", std::string("LD_PRELOAD=") + kFakeTime, "FAKETIME=@2026-03-05 12:00:05",
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}
const std::string kMon = std::string(ORVEL_BUILD_DIR) + "/orvelmon";

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Waits (in short sleeps) until `done` holds, reading the caller's pty meanwhile.
template <typename F>
bool WaitUntil(PtyProcess* door, F done, int timeoutMs = kWait) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (door) PtyDrain(*door, 20);
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Row `row` (1-25) of a pane capture.
std::string Row(const std::string& screen, int row) {
  size_t at = 0;
  for (int r = 1; r < row; ++r) {
    at = screen.find('\n', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  return screen.substr(at, screen.find('\n', at) - at);
}

// The pane with its history: lines written after the alternate screen may
// have scrolled into it.
std::string WithHistory(Tmux& t) { return t.Run({"capture-pane", "-p", "-S", "-100", "-t", t.session}); }

struct ConsoleTest : ::testing::Test {
  DoorNode node;
  PtyProcess door;

  void SetUp() override {
    ASSERT_TRUE(node.Ready());
    ASSERT_TRUE(node.WriteConfig({"PageDuration=60"}));
    ASSERT_TRUE(node.WriteDorinfo(true, 1, 60));
  }
  std::string ConsoleDir() const { return node.doorDir + "/console/"; }
  std::string Sock() const { return ConsoleDir() + ConsoleNodeName(node.nodeDir) + kConsoleSocketSuffix; }
  std::string Status() const { return ConsoleDir() + ConsoleNodeName(node.nodeDir) + kConsoleStatusSuffix; }
  std::string Mon(const std::string& args) const {
    return ShellQuote(kMon) + " -d " + ShellQuote(node.doorDir) + " " + args;
  }
  std::string List() {
    return RunCapture({kMon, "-d", node.doorDir, "list"});
  }
  // The door as a BBS starts it: headless on the caller's pty.
  void StartDoor(PtyProcess& p) {
    PtyOptions o;
    o.control = kCtlCaller;
    o.cwd = node.nodeDir;
    o.stderrPath = node.dir.File("stderr.txt");
    o.env = ClockEnv();
    o.env.push_back("COMSPEC=/bin/sh");
    ASSERT_TRUE(PtySpawn(p, {node.Door()}, o));
    ASSERT_TRUE(PtyReadUntil(p, "Yell Sysop", kWait)) << "menu to the caller";
    ASSERT_TRUE(WaitUntil(&p, [&] { return Exists(Sock()); })) << "the console socket";
  }
};

TEST_F(ConsoleTest, ViewerWorksAsTheLocalConsole) {
  StartDoor(door);

  // The same door on a node of its own with a local terminal, for comparison.
  DoorNode local;
  ASSERT_TRUE(local.Ready() && local.WriteConfig({"PageDuration=60"}) && local.WriteDorinfo(true, 1, 60));
  int master = -1, slave = -1;
  winsize ws{25, 80, 0, 0};
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, O_NONBLOCK);
  auto pumpLocal = [&] {
    char buf[4096];
    while (read(master, buf, sizeof buf) > 0) {
    }
  };
  Tmux localTerm;
  std::string slavePath = ttyname(slave);
  std::string env;
  for (const std::string& e : ClockEnv()) env += ShellQuote(e) + " ";
  ASSERT_TRUE(localTerm.Start("cd " + ShellQuote(local.nodeDir) + " && env " + env + ShellQuote(local.Door()) + " <" +
                              ShellQuote(slavePath) + " >" + ShellQuote(slavePath) + " 2>/dev/null"));

  Tmux viewer, watch;
  ASSERT_TRUE(viewer.Start("PS1='VIEWER-SHELL> ' " + Mon("attach 1")));
  ASSERT_TRUE(viewer.WaitFor("Night Owl of Springfield at 2400 Bps", kWait)) << viewer.Capture();
  ASSERT_TRUE(WaitUntil(&door, [&] {
    pumpLocal();
    return viewer.Capture(true) == localTerm.Capture(true);
  }))
      << "viewer:\n" << viewer.Capture() << "\nlocal console:\n" << localTerm.Capture();
  EXPECT_NE(viewer.Capture().find("Write New Message"), std::string::npos);
  localTerm.SendKeys({"M-h"});
  localTerm.WaitExit(kWait);
  close(master);
  close(slave);

  // Status pages and time keys from the viewer.
  ASSERT_TRUE(viewer.SendKeys({"F2"}));
  EXPECT_TRUE(WaitUntil(&door, [&] { return Row(viewer.Capture(), 25).find("Sysop Name : Big Chief") == 0; }))
      << viewer.Capture();
  ASSERT_TRUE(viewer.SendKeys({"F1"}));
  ASSERT_TRUE(viewer.SendKeys({"PPage"}));
  EXPECT_TRUE(WaitUntil(&door, [&] { return Row(viewer.Capture(), 25).find("Time: 61 mins") != std::string::npos; }))
      << viewer.Capture();
  std::string status;
  EXPECT_TRUE(WaitUntil(&door, [&] {
    return ReadTextFile(Status(), status) && status.find("timeleft=61\n") != std::string::npos;
  })) << status;

  // The caller pages; the watch form rings and names caller and reason.
  std::string bells = node.dir.File("watch-bytes");
  ASSERT_TRUE(watch.Start(Mon("watch")));
  ASSERT_TRUE(watch.WaitFor("Watching the nodes", kWait));
  watch.PipeTo(bells);
  ASSERT_TRUE(watch.WaitFor("is on line", kWait)) << watch.Capture();
  size_t mark = door.callerOut.size();
  PtyWrite(door, "y");
  ASSERT_TRUE(PtyReadUntil(door, "Reason for Chat", kWait, mark));
  PtyWrite(door, "need a hand\r");
  ASSERT_TRUE(PtyReadUntil(door, "Paging the Sysop", kWait, mark));
  EXPECT_TRUE(watch.WaitFor("Night Owl of Springfield pages the sysop: need a hand", kWait)) << watch.Capture();
  EXPECT_TRUE(WaitUntil(&door, [&] {
    std::string b;
    return ReadTextFile(bells, b) && b.find('\a') != std::string::npos;
  })) << "the watch form rings";
  EXPECT_NE(List().find("waiting: need a hand"), std::string::npos) << List();
  EXPECT_TRUE(viewer.WaitFor("Press C to Chat or A to Abort", kWait)) << viewer.Capture();

  // The sysop answers C from the viewer; both sides chat.
  ASSERT_TRUE(viewer.SendKeys({"c"}));
  ASSERT_TRUE(viewer.WaitFor("Press Ctrl + R to re-draw screen", kWait)) << viewer.Capture();
  EXPECT_TRUE(watch.WaitFor("the page has ended", kWait)) << watch.Capture();
  mark = door.callerOut.size();
  ASSERT_TRUE(viewer.SendText("hello caller"));
  EXPECT_TRUE(WaitUntil(&door, [&] {
    std::string plain;
    for (size_t i = mark; i < door.callerOut.size(); ++i)
      if (door.callerOut[i] >= 'a' && door.callerOut[i] <= 'z') plain += door.callerOut[i];
    return plain.find("hellocaller") != std::string::npos;
  })) << "the caller sees the sysop's text";
  PtyWrite(door, "hi sysop");
  EXPECT_TRUE(viewer.WaitFor("hi sysop", kWait)) << viewer.Capture();
  ASSERT_TRUE(viewer.SendKeys({"Escape"}));
  ASSERT_TRUE(viewer.WaitFor("Write New Message", kWait)) << "chat over, menu back:\n" << viewer.Capture();
  EXPECT_NE(node.Log().find("Sysop Chats with user"), std::string::npos);

  // Alt-J: the shell runs in the viewer's terminal, in the node directory.
  mark = door.callerOut.size();
  ASSERT_TRUE(viewer.SendKeys({"M-j"}));
  ASSERT_TRUE(PtyReadUntil(door, "Sysop is jumping to DOS", kWait, mark));
  // Keys typed before the shell reads the terminal would go to the door.
  ASSERT_TRUE(viewer.WaitFor("VIEWER-SHELL>", kWait)) << viewer.Capture();
  ASSERT_TRUE(viewer.SendText("echo SHELL-$((6*7)) in $PWD"));
  ASSERT_TRUE(viewer.SendKeys({"Enter"}));
  EXPECT_TRUE(viewer.WaitFor("SHELL-42 in " + node.nodeDir, kWait)) << viewer.Capture();
  EXPECT_EQ(door.callerOut.find("SHELL-42", mark), std::string::npos) << "nothing of it on the caller's link";
  ASSERT_TRUE(viewer.SendText("exit"));
  ASSERT_TRUE(viewer.SendKeys({"Enter"}));
  EXPECT_TRUE(PtyReadUntil(door, "Sysop has returned", kWait, mark));
  EXPECT_TRUE(viewer.WaitFor("Sysop has returned", kWait)) << viewer.Capture();

  // Alt-H hangs up; the socket and the status file go with the door.
  ASSERT_TRUE(viewer.SendKeys({"M-h"}));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_EQ(door.exitCode, 0);
  EXPECT_FALSE(Exists(Sock()));
  EXPECT_FALSE(Exists(Status()));
  EXPECT_TRUE(WaitUntil(nullptr, [&] { return WithHistory(viewer).find("has ended") != std::string::npos; }))
      << WithHistory(viewer);
  int viewerStatus = -1;
  EXPECT_TRUE(viewer.WaitExit(kWait, &viewerStatus));
  EXPECT_EQ(viewerStatus, 0);
  EXPECT_TRUE(watch.WaitFor("the door has ended", kWait)) << watch.Capture();
}

TEST_F(ConsoleTest, DetachKeyRestoresTheTerminalAndLeavesTheCallerAlone) {
  StartDoor(door);
  Tmux viewer;
  ASSERT_TRUE(viewer.Start("printf 'before\\n'; " + Mon("attach 1") +
                           "; echo rc=$?; stty -a | grep -ow -- '-\\?icanon\\|-\\?echo'; echo checks-done"));
  ASSERT_TRUE(viewer.WaitFor("Write New Message", kWait)) << viewer.Capture();
  ASSERT_TRUE(viewer.SendKeys({"C-]"}));
  // The last line of the command: everything it printed is on the screen.
  ASSERT_TRUE(viewer.WaitFor("checks-done", kWait)) << viewer.Capture();
  EXPECT_NE(WithHistory(viewer).find("rc=0"), std::string::npos) << WithHistory(viewer);
  // The main screen again (what the sysop had before may have gone into the history).
  std::string screen = WithHistory(viewer);
  EXPECT_NE(screen.find("before"), std::string::npos) << "the sysop's own screen comes back:\n" << screen;
  EXPECT_NE(screen.find("Detached from"), std::string::npos);
  EXPECT_NE(screen.find("\nicanon"), std::string::npos) << "cooked mode again:\n" << screen;
  EXPECT_NE(screen.find("\necho"), std::string::npos);
  EXPECT_EQ(screen.find("-icanon"), std::string::npos);
  EXPECT_EQ(screen.find("Write New Message"), std::string::npos);
  // The call goes on: the caller still reaches the menu and the node is listed.
  size_t mark = door.callerOut.size();
  PtyWrite(door, "?");
  EXPECT_TRUE(PtyReadUntil(door, "ENTER", kWait, mark));
  EXPECT_NE(List().find("Night Owl"), std::string::npos) << List();
  PtyHangUp(door);
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_FALSE(Exists(Sock())) << "carrier loss removes the socket too";
}

// A job the sysop starts in the viewer's shell (Alt-J) ends with the call:
// a job-control shell puts it in a process group of its own.
TEST_F(ConsoleTest, ViewerShellJobEndsWithTheCall) {
  StartDoor(door);
  Tmux viewer;
  ASSERT_TRUE(viewer.Start("PS1='VIEWER-SHELL> ' " + Mon("attach 1")));
  ASSERT_TRUE(viewer.WaitFor("Write New Message", kWait)) << viewer.Capture();
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(viewer.SendKeys({"M-j"}));
  ASSERT_TRUE(PtyReadUntil(door, "Sysop is jumping to DOS", kWait, mark));
  ASSERT_TRUE(viewer.WaitFor("VIEWER-SHELL>", kWait)) << viewer.Capture();
  const std::string arg = std::to_string(1300 + getpid() % 600);
  ASSERT_TRUE(viewer.SendText("sleep " + arg));
  ASSERT_TRUE(viewer.SendKeys({"Enter"}));
  pid_t job = 0;
  ASSERT_TRUE(WaitUntil(&door, [&] { return (job = FindSleep(arg)) > 0; })) << viewer.Capture();
  PtyHangUp(door);
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_TRUE(WaitUntil(nullptr, [&] { return FindSleep(arg) == 0; }, 2000))
      << "the shell's job outlives the call";
  if (FindSleep(arg)) kill(job, SIGKILL);
}

// Connects as uid 65534 with root's file access, so that only the door's
// peer check stands in the way: the frame the door answers with.
std::string PeerCheckAnswer(const std::string& sock) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    if (setresuid(65534, 65534, 0) != 0) _exit(1);
    setfsuid(0);
    int fd = ConsoleConnect(sock);
    if (fd < 0) _exit(1);
    char buf[512];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_WAITALL);
    if (n > 0 && write(pipeFds[1], buf, static_cast<size_t>(n)) < 0) _exit(1);
    _exit(0);
  }
  close(pipeFds[1]);
  std::string got = ReadToEnd(pipeFds[0]);
  close(pipeFds[0]);
  waitpid(pid, nullptr, 0);
  return got;
}

TEST_F(ConsoleTest, OtherUsersAndASecondViewerAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  StartDoor(door);
  struct stat st {};
  ASSERT_EQ(stat(ConsoleDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(Sock().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Another user's viewer: kept out by the directory.
  int rc = -1;
  std::string out = RunCapture({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
                                Mon("attach 1") + " 2>&1"},
                               &rc);
  EXPECT_NE(rc, 0) << out;
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos) << "never attached: " << out;
  // And by the door itself, when the directory is no obstacle.
  std::string answer = PeerCheckAnswer(Sock());
  EXPECT_EQ(answer, ConsoleFrame(kFrameRefused, kRefusedUser));

  // One viewer at a time.
  Tmux viewer;
  ASSERT_TRUE(viewer.Start(Mon("attach 1")));
  ASSERT_TRUE(viewer.WaitFor("Write New Message", kWait));
  out = RunCapture({"/bin/sh", "-c", Mon("attach 1") + " 2>&1 </dev/null"}, &rc);
  EXPECT_EQ(rc, 2);
  EXPECT_NE(out.find(kRefusedBusy), std::string::npos) << out;
  // The first viewer still works.
  ASSERT_TRUE(viewer.SendKeys({"F2"}));
  EXPECT_TRUE(viewer.WaitFor("Sysop Name : Big Chief", kWait)) << viewer.Capture();
  PtyHangUp(door);
  ASSERT_TRUE(PtyWaitExit(door, kWait));
}

TEST_F(ConsoleTest, KilledDoorLeavesNoStaleSocketForTheNext) {
  StartDoor(door);
  pid_t first = door.pid;
  PtyKill(door, SIGKILL);
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_TRUE(Exists(Sock())) << "SIGKILL leaves the socket";
  EXPECT_NE(List().find("No node is running"), std::string::npos) << "a dead door is not listed: " << List();
  int rc = -1;
  RunCapture({"/bin/sh", "-c", Mon("attach 1") + " </dev/null"}, &rc);
  EXPECT_NE(rc, 0);

  PtyProcess next;
  StartDoor(next);
  std::string status;
  ASSERT_TRUE(WaitUntil(&next, [&] {
    return ReadTextFile(Status(), status) && status.find("pid=" + std::to_string(next.pid) + "\n") != std::string::npos;
  })) << status;
  EXPECT_EQ(status.find("pid=" + std::to_string(first) + "\n"), std::string::npos);
  Tmux viewer;
  ASSERT_TRUE(viewer.Start(Mon("attach 1")));
  EXPECT_TRUE(viewer.WaitFor("Write New Message", kWait)) << viewer.Capture();
  PtyKill(next, SIGHUP);
  ASSERT_TRUE(PtyWaitExit(next, kWait));
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_FALSE(Exists(Sock())) << "a hang-up signal removes it";
  EXPECT_FALSE(Exists(Status()));
}

}  // namespace
