// The console socket of a headless door, driven in-process with a test viewer
// on the other end: access rights, the one-viewer rule, the repaint on attach,
// keys through the decoder, the bell, the shell request, stale sockets and
// removal on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/consolesocket.h"
#include "platform/exit.h"
#include "platform/keydecoder.h"
#include "platform/pcscreen.h"
#include "platform/runerror.h"
#include "platform/terminal.h"
#include "support/tempdir.h"

namespace {

// Door and viewer share one thread, so nothing happens on the door side unless a test calls
// ConsolePoll or TermPaint, or starts or stops the console. The reading helpers therefore take
// short turns: run the door, wait a few milliseconds, look at the socket. The fixture supplies the
// directories and the status text, and its attach helpers do the opening exchange that most viewer
// tests build on. Where a test needs another user, a shell that answers later or a process that
// ends, it forks a child and judges it by its exit code.
constexpr int kWaitMs = 5000;
constexpr uid_t kNobody = 65534;

// The door puts this text into its status file behind its own lines, so a test can look for it
// there word for word.
std::string StatusSource() { return "caller=Night Owl\npage=0\n"; }

// lstat does not follow links, so a dangling link counts as existing too.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A missing path leaves the zeroed struct as it is and gives mode 0, which matches none of the
// modes expected here.
mode_t Mode(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// One frame from `fd`, reading as needed (and letting the door side run).
bool ReadFrame(int fd, std::string& buf, char& type, std::string& payload, int timeoutMs = kWaitMs) {
  int64_t end = MonotonicMs() + timeoutMs;
  // The buffer is tried before the socket, so a frame left over from an earlier read is returned
  // at once. Bytes behind the returned frame stay in buf, which is why a caller must pass the same
  // buffer for the same connection each time.
  while (!ConsoleNextFrame(buf, type, payload)) {
    if (MonotonicMs() >= end) return false;
    // The door has to run on each turn, because the frame waited for may not have been sent yet.
    // The short poll below keeps the turns frequent.
    ConsolePoll();
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char chunk[8192];
    ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    // Zero means the door closed the connection, so no further frame can come. A negative result
    // is just tried again until the deadline.
    if (n == 0) return false;
    if (n > 0) buf.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

// Screen bytes until `text` shows among them.
bool ReadScreenUntil(int fd, std::string& buf, const std::string& text, std::string* seen = nullptr) {
  std::string all;
  int64_t end = MonotonicMs() + kWaitMs;
  while (all.find(text) == std::string::npos) {
    char type = 0;
    std::string payload;
    // Painting is what turns changes of the PC screen into frames for the viewer, so it is
    // repeated on each turn.
    TermPaint(true);
    bool got = ReadFrame(fd, buf, type, payload, 50);
    // Payloads are joined before the search, so a text split over two frames is still found.
    // Frames of other types are dropped.
    if (got && type == kFrameScreen) all += payload;
    // The deadline counts only on a turn that brought no frame. Frames that are still arriving are
    // read on.
    if (!got && MonotonicMs() >= end) break;
  }
  if (seen) *seen = all;
  return all.find(text) != std::string::npos;
}

// The payload is five bytes: the flags, then columns and rows with the high byte first. For 80 by
// 25 the sizes become 00 50 00 19.
std::string ViewerInfo(uint8_t flags, int cols, int rows) {
  std::string p(1, static_cast<char>(flags));
  for (int v : {cols, rows}) {
    p.push_back(static_cast<char>(v >> 8));
    p.push_back(static_cast<char>(v & 0xFF));
  }
  return ConsoleFrame(kFrameViewer, p);
}

// MSG_NOSIGNAL turns a write to a closed connection into a failed call instead of a SIGPIPE that
// would end the test program. A partial send counts as failure.
bool Send(int fd, const std::string& s) { return send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size()); }

// Keys the door has taken from the viewer, after letting it read them.
std::vector<PcKey> KeysAfterFrames(int fd, const std::string& frames) {
  Send(fd, frames);
  std::vector<PcKey> keys;
  // Half a second is the limit for a key to show up, which leaves a lone ESC time to be given up
  // as a plain key.
  int64_t end = MonotonicMs() + 500;
  while (MonotonicMs() < end) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 10);
    ConsolePoll();
    while (!gTerm.keys.empty()) {
      keys.push_back(gTerm.keys.front());
      gTerm.keys.pop_front();
    }
    // Taking stops once there is a key and 100 ms have passed: with a start at 1000 the end is
    // 1500 and the loop may leave after 1100. That leaves time for an unwanted second key, such as
    // a double Enter from CR LF, to be noticed.
    if (!keys.empty() && MonotonicMs() > end - 400) break;
  }
  return keys;
}

// All bytes travel in one frame, which the decoder treats as one read. That matters for Alt keys,
// where ESC and the letter must come together.
std::vector<PcKey> KeysAfter(int fd, const std::string& bytes) {
  return KeysAfterFrames(fd, ConsoleFrame(kFrameKeys, bytes));
}

// A node directory and a console directory; the test runs in the node directory.
struct ConsoleSocketTest : ::testing::Test {
  TempDir tmp;
  // dir ends in a slash, because the paths below are built by plain joining.
  std::string node, dir, oldCwd;

  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : "/";
    node = tmp.File("node1");
    dir = tmp.File("console/");
    ASSERT_EQ(mkdir(node.c_str(), 0755), 0);
    ASSERT_EQ(chdir(node.c_str()), 0);
    gConsoleStatusSource = StatusSource;
    // The key queue is global and outlives a test, so it is emptied both before and after.
    gTerm.keys.clear();
    PcTextMode(3);
  }
  void TearDown() override {
    // This also runs after tests that stopped the console themselves or never started it, so
    // stopping must be harmless when repeated.
    ConsoleStop();
    gConsoleStatusSource = nullptr;
    gTerm.keys.clear();
    // The process must leave the node directory before tmp is destroyed, and the following tests
    // expect the old directory.
    ASSERT_EQ(chdir(oldCwd.c_str()), 0);
  }
  // Built afresh from dir on each call, so a test may point dir elsewhere before it starts the
  // console.
  std::string Sock() const { return dir + ConsoleNodeName(node) + kConsoleSocketSuffix; }
  std::string Status() const { return dir + ConsoleNodeName(node) + kConsoleStatusSuffix; }

  // Connects a viewer and waits for the door's first frame.
  int Attach(char& type, std::string& payload, std::string& buf) {
    int fd = ConsoleConnect(Sock());
    if (fd < 0) return -1;
    // Type 0 stands for no frame in time or a closed connection, so a caller's comparison with a
    // real frame type fails.
    if (!ReadFrame(fd, buf, type, payload)) type = 0;
    return fd;
  }
  // The door speaks first, with a hello that names the node, and the viewer answers with its
  // abilities and size. The answer is only sent here; the door takes it in when it next runs. The
  // caller closes the descriptor.
  int AttachReady(std::string& buf) {
    char type;
    std::string payload;
    int fd = Attach(type, payload, buf);
    EXPECT_EQ(type, kFrameHello);
    EXPECT_EQ(payload, ConsoleNodeName(node));
    Send(fd, ViewerInfo(kViewerUtf8, 80, 25));
    return fd;
  }
};

TEST(ConsoleFrames, RoundTripAndIncompleteFrames) {
  // The sizes cover an empty payload, a single byte, a length that does not fit in one byte, and
  // the largest payload allowed.
  for (size_t n : {size_t{0}, size_t{1}, size_t{300}, kMaxFramePayload}) {
    std::string payload(n, 'x');
    std::string buf = ConsoleFrame(kFrameKeys, payload) + ConsoleFrame(kFrameShellDone, "");
    // A frame is a three-byte header and the payload. For n = 300 this keeps 302 of 303 bytes, one
    // short of complete. For n = 0 it is a whole frame already, so the check for an incomplete one
    // is left out.
    std::string partial = buf.substr(0, 3 + n - (n > 0 ? 1 : 0));
    char type = 0;
    std::string got;
    if (n > 0) {
      EXPECT_FALSE(ConsoleNextFrame(partial, type, got)) << n;
    }
    ASSERT_TRUE(ConsoleNextFrame(buf, type, got)) << n;
    EXPECT_EQ(type, kFrameKeys);
    EXPECT_EQ(got, payload);
    ASSERT_TRUE(ConsoleNextFrame(buf, type, got));
    EXPECT_EQ(type, kFrameShellDone);
    // Two frames went in and two came out, so an empty buffer shows that each call removed exactly
    // its own bytes.
    EXPECT_TRUE(buf.empty());
  }
}

TEST(ConsoleNames, StablePerNodeAndDistinctForAlikeNames) {
  EXPECT_EQ(ConsoleNodeName("/bbs/node1"), ConsoleNodeName("/bbs/node1/"));
  // The last component is the same in both paths, so the name must depend on the whole path, or
  // two doors would share one socket.
  EXPECT_NE(ConsoleNodeName("/bbs/a/node1"), ConsoleNodeName("/bbs/b/node1"));
  EXPECT_EQ(ConsoleNodeName("/bbs/node1").rfind("node1-", 0), 0u);
  std::string odd = ConsoleNodeName("/bbs/my node;rm -rf");
  // The name becomes part of a file name and may be typed in a shell, so spaces and semicolons
  // must not survive.
  EXPECT_EQ(odd.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_."),
            std::string::npos);
  // The root directory has no last component to take a name from, yet the result must not lack its
  // readable start.
  EXPECT_EQ(ConsoleNodeName("/").rfind("node", 0), 0u);
}

TEST(ConsoleDirectory, CreatedPrivateTightenedOrRefused) {
  TempDir tmp;
  std::string d = tmp.File("console");
  ASSERT_TRUE(ConsolePrepareDirectory(d, nullptr));
  EXPECT_EQ(Mode(d), 0700u);
  // A directory of one's own that is too open is tightened, not refused.
  chmod(d.c_str(), 0755);
  ASSERT_TRUE(ConsolePrepareDirectory(d, nullptr));
  EXPECT_EQ(Mode(d), 0700u);

  std::string why;
  ASSERT_EQ(symlink(d.c_str(), tmp.File("link").c_str()), 0);
  // The link leads to a directory that was accepted a moment ago, so it is the link itself that is
  // refused.
  EXPECT_FALSE(ConsolePrepareDirectory(tmp.File("link"), &why));
  ASSERT_TRUE(WriteTextFile(tmp.File("file"), "x"));
  EXPECT_FALSE(ConsolePrepareDirectory(tmp.File("file"), &why));
  if (geteuid() == 0) {
    // Only root can give a directory away, so this part is left out for ordinary users.
    ASSERT_EQ(chown(d.c_str(), kNobody, kNobody), 0);
    EXPECT_FALSE(ConsolePrepareDirectory(d, &why));
    EXPECT_NE(why.find("another user"), std::string::npos);
  }
}

TEST_F(ConsoleSocketTest, PrivateSocketAndStatusFileRemovedAtStop) {
  ASSERT_TRUE(ConsoleStart(dir));
  EXPECT_EQ(ConsoleSocketPath(), Sock());
  EXPECT_EQ(Mode(dir), 0700u);
  struct stat st {};
  ASSERT_EQ(lstat(Sock().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string status;
  ASSERT_TRUE(ReadTextFile(Status(), status));
  EXPECT_NE(status.find("node=" + node + "\n"), std::string::npos);
  EXPECT_NE(status.find("pid=" + std::to_string(getpid()) + "\n"), std::string::npos);
  // One search over three lines also checks their order: the source's text follows directly behind
  // the viewer flag.
  EXPECT_NE(status.find("viewer=0\ncaller=Night Owl\npage=0\n"), std::string::npos);
  EXPECT_EQ(Mode(Status()), 0600u);
  ConsoleStop();
  EXPECT_FALSE(Exists(Sock()));
  EXPECT_FALSE(Exists(Status()));
}

TEST_F(ConsoleSocketTest, AttachRepaintsInFullThenSendsChanges) {
  // Written before the console starts, so the viewer can learn of it only through the repaint on
  // attach.
  PcGotoXY(5, 3);
  PcWrite("Main menu here");
  ASSERT_TRUE(ConsoleStart(dir));
  std::string buf, seen;
  int fd = AttachReady(buf);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(ReadScreenUntil(fd, buf, "Main menu here", &seen));
  EXPECT_NE(seen.find("\x1b[2J"), std::string::npos) << "a full repaint clears first";
  std::string status;
  ReadTextFile(Status(), status);
  EXPECT_NE(status.find("viewer=1"), std::string::npos);

  PcGotoXY(1, 25);
  PcWrite("Status line");
  ASSERT_TRUE(ReadScreenUntil(fd, buf, "Status line", &seen));
  // seen holds just what arrived during the last call, so the old text would show up here only if
  // it had been sent again.
  EXPECT_EQ(seen.find("Main menu here"), std::string::npos) << "only the change is sent";

  // The bell reaches the viewer too.
  TermBeep(700, 0);
  ASSERT_TRUE(ReadScreenUntil(fd, buf, "\a"));

  // Detaching changes nothing but the viewer flag.
  close(fd);
  // The door notices the closed connection only while it is polled. A hundred turns of 10 ms allow
  // it about a second.
  for (int i = 0; i < 100 && ConsoleViewerAttached(); ++i) {
    SleepMs(10);
    ConsolePoll();
  }
  EXPECT_FALSE(ConsoleViewerAttached());
  ReadTextFile(Status(), status);
  EXPECT_NE(status.find("viewer=0"), std::string::npos);
  EXPECT_TRUE(Exists(Sock()));
}

TEST_F(ConsoleSocketTest, KeysGoThroughTheDecoder) {
  ASSERT_TRUE(ConsoleStart(dir));
  std::string buf;
  int fd = AttachReady(buf);
  ASSERT_GE(fd, 0);
  struct Case {
    std::string bytes;
    std::vector<PcKey> keys;
  } cases[] = {
      {"ab", {{'a', 0}, {'b', 0}}},
      {"\x1b[12~", {{0, kScanF1 + 1}}},       // F2
      {"\x1b[5~", {{0, kScanPgUp}}},
      {"\x1b" "c", {{0, kScanAltC}}},         // Alt-C in one read
      {"\x1b" "h", {{0, kScanAltH}}},
      {"\x1b", {{27, 0}}},                    // a lone ESC, soon
      {"\r\n", {{13, 0}}},
      {"\x7f", {{8, 0}}},
  };
  // The cases share one connection and one decoder, so a key left over from one case would appear
  // in the next.
  for (const Case& c : cases) EXPECT_EQ(KeysAfter(fd, c.bytes), c.keys) << c.bytes;
  // An ESC that ended its read is no Alt prefix for a later letter.
  EXPECT_EQ(KeysAfterFrames(fd, ConsoleFrame(kFrameKeys, "\x1b") + ConsoleFrame(kFrameKeys, "c")),
            (std::vector<PcKey>{{27, 0}, {'c', 0}}));
  close(fd);
}

TEST_F(ConsoleSocketTest, SecondViewerIsRefusedFirstStays) {
  ASSERT_TRUE(ConsoleStart(dir));
  std::string buf1, buf2, payload;
  int first = AttachReady(buf1);
  ASSERT_GE(first, 0);
  char type;
  int second = Attach(type, payload, buf2);
  ASSERT_GE(second, 0);
  EXPECT_EQ(type, kFrameRefused);
  EXPECT_EQ(payload, kRefusedBusy);
  char b;
  EXPECT_EQ(recv(second, &b, 1, 0), 0) << "the door closes the refused connection";
  close(second);
  EXPECT_TRUE(ConsoleViewerAttached());
  PcWrite("still here");
  EXPECT_TRUE(ReadScreenUntil(first, buf1, "still here"));
  close(first);
}

// Connects as another user in a child: 0 refused by the door, 1 attached,
// 2 the file system kept it out, 3 other trouble.
int ConnectAs(const std::string& sock, bool keepFileAccess) {
  pid_t pid = fork();
  if (pid == 0) {
    if (keepFileAccess) {
      // Peer credentials carry the effective uid; file access keeps root's.
      if (setresuid(kNobody, kNobody, 0) != 0) _exit(3);
      // This must come after setresuid, which resets the file system uid along with the effective
      // one. The saved uid of 0 is what still permits it.
      setfsuid(0);
    } else if (setuid(kNobody) != 0) {
      _exit(3);
    }
    int fd = ConsoleConnect(sock);
    if (fd < 0) _exit(errno == EACCES ? 2 : 3);
    std::string buf, payload;
    char type = 0;
    char chunk[256];
    ssize_t n;
    while (!ConsoleNextFrame(buf, type, payload) && (n = recv(fd, chunk, sizeof chunk, 0)) > 0)
      buf.append(chunk, static_cast<size_t>(n));
    // _exit skips the exit handlers inherited from the door. A normal exit in this child could
    // remove the socket that the parent is still using.
    _exit(type == kFrameRefused && payload == kRefusedUser ? 0 : type == kFrameHello ? 1 : 3);
  }
  int status = 0;
  int64_t end = MonotonicMs() + kWaitMs;
  // A blocking wait would hang: the child waits for a frame that the door sends only when this
  // process polls it.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (MonotonicMs() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return 3;
    }
    ConsolePoll();
    SleepMs(5);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

TEST_F(ConsoleSocketTest, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_TRUE(ConsoleStart(dir));
  EXPECT_EQ(ConnectAs(Sock(), false), 2) << "the private directory keeps others out";
  // With root's file access the child gets past the directory and the socket mode, so only the
  // door's own check can turn it away.
  EXPECT_EQ(ConnectAs(Sock(), true), 0) << "the peer's uid is checked as well";
  EXPECT_FALSE(ConsoleViewerAttached());
}

TEST_F(ConsoleSocketTest, StaleSocketReplacedLiveOneKept) {
  ASSERT_TRUE(ConsolePrepareDirectory(dir, nullptr));
  // What a killed door leaves: a socket file nobody listens on.
  int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  Sock().copy(a.sun_path, sizeof a.sun_path - 1);
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Closing does not remove the socket file, and connecting to it now fails for want of a
  // listener.
  close(stale);
  ASSERT_TRUE(WriteTextFile(Status(), "pid=1\npage=1\n"));
  ASSERT_TRUE(ConsoleStart(dir));
  std::string buf;
  int fd = AttachReady(buf);
  EXPECT_GE(fd, 0);
  std::string status;
  ReadTextFile(Status(), status);
  EXPECT_NE(status.find("pid=" + std::to_string(getpid())), std::string::npos);
  close(fd);

  // A second door on the same node while the first lives leaves it alone.
  ConsoleStop();
  int live = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(live, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Listening is enough to look alive: a connection succeeds through the backlog although nobody
  // accepts it.
  ASSERT_EQ(listen(live, 1), 0);
  EXPECT_FALSE(ConsoleStart(dir));
  EXPECT_TRUE(Exists(Sock()));
  close(live);
  unlink(Sock().c_str());
}

TEST_F(ConsoleSocketTest, LongPathsWork) {
  // Two names of 60 characters and their slashes make 122 bytes, more than the 108 that sun_path
  // holds on Linux. The inner directory is left for ConsoleStart to create.
  std::string deep = tmp.File(std::string(60, 'd'));
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  dir = deep + "/" + std::string(60, 'c') + "/";
  ASSERT_GT(Sock().size(), sizeof(sockaddr_un::sun_path));
  ASSERT_TRUE(ConsoleStart(dir));
  std::string buf;
  int fd = AttachReady(buf);
  ASSERT_GE(fd, 0);
  close(fd);
  ConsoleStop();
  EXPECT_FALSE(Exists(Sock()));
}

TEST_F(ConsoleSocketTest, ShellRunsAtTheViewerAndTheDoorWaits) {
  EXPECT_FALSE(ConsoleRunShell()) << "no viewer: the door runs its own";
  ASSERT_TRUE(ConsoleStart(dir));
  EXPECT_FALSE(ConsoleRunShell());
  std::string buf;
  int fd = AttachReady(buf);
  ASSERT_GE(fd, 0);
  // The first repaint is consumed here, so the clear-screen looked for after the shell belongs to
  // a new one.
  ASSERT_TRUE(ReadScreenUntil(fd, buf, "\x1b[2J"));
  // The viewer: answers the shell request after a while, as a shell would end.
  pid_t pid = fork();
  if (pid == 0) {
    // The child starts with the bytes the parent had read but not yet used, as they can no longer
    // be read from the socket.
    std::string b = buf, payload;
    char type = 0;
    char chunk[4096];
    for (;;) {
      while (ConsoleNextFrame(b, type, payload)) {
        if (type != kFrameShell) continue;
        // The payload is the interpreter, a zero byte and the node directory. The zero is added as
        // a string of length one, because a literal would end there.
        bool ok = payload == "/bin/sh" + std::string(1, '\0') + node;
        SleepMs(200);
        // The key goes out ahead of the done frame, so the door meets it while it is still waiting
        // for the shell.
        Send(fd, ConsoleFrame(kFrameKeys, "x"));
        Send(fd, ConsoleFrame(kFrameShellDone, ""));
        _exit(ok ? 0 : 1);
      }
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) _exit(2);
      b.append(chunk, static_cast<size_t>(n));
    }
  }
  // The request is expected to name /bin/sh, so a COMSPEC from the tester's environment must not
  // interfere.
  unsetenv("COMSPEC");
  int64_t start = MonotonicMs();
  EXPECT_TRUE(ConsoleRunShell());
  // The child pauses for 200 ms before it answers. A limit of 150 shows that the door waited, with
  // some room for timing.
  EXPECT_GE(MonotonicMs() - start, 150);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "request names the interpreter and the node";
  EXPECT_FALSE(gTerm.keys.empty()) << "keys sent meanwhile are kept";
  // After the shell the viewer gets the whole screen again.
  EXPECT_TRUE(ReadScreenUntil(fd, buf, "\x1b[2J"));
  close(fd);
}

// Every way out of a door removes the socket and the status file.
TEST_F(ConsoleSocketTest, RemovedOnEveryExitPath) {
  struct Case {
    const char* name;
    void (*end)();
    int code;
  } cases[] = {
      {"exit", [] { ExitProgram(0); }, 0},
      {"run-time error", [] { RunTimeError(kDosWriteError, "Write", "X", ENOSPC); }, kDosWriteError},
      {"main returns", [] { exit(0); }, 0},
  };
  for (const Case& c : cases) {
    // Each way out ends its process, so each runs in a child of its own and the parent looks at
    // what is left behind.
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      // 99 is none of the expected codes, so a failed start cannot pass for a good exit.
      if (!ConsoleStart(dir)) _exit(99);
      c.end();
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.name;
    EXPECT_FALSE(Exists(Sock())) << c.name;
    EXPECT_FALSE(Exists(Status())) << c.name;
  }
}

}  // namespace
