// Which link the door takes for what the drop file names and what the door
// really has on its descriptors. Each case runs in a child with its own
// standard input.
#include "doorkit/linkchoice.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "kitfixture.h"
#include "support/tempdir.h"

namespace {

// Each value picks what the child puts on descriptors 0 and 1.
enum StdinIs { kStdinNull, kStdinPipe, kStdinSocket, kStdinPty };
constexpr int kNamedFd = 7;   // where the case puts the descriptor the drop file names
// The descriptor is placed at kNamedFd in the child. With kNamedNone nothing is put there, so such
// rows pass a handle that doesn't count on it.
enum NamedIs { kNamedNone, kNamedSocket, kNamedPipe, kNamedListening };

// The defaults are also the answer when the child reports nothing: all flags false, speed 0 and an
// empty line.
struct Outcome {
  bool open = false, telnet = false, remote = false;
  unsigned baud = 0;
  std::string line;
};

// Runs ChooseLink in a child set up as the case says.
Outcome Choose(uint8_t kind, int handle, uint32_t baud, StdinIs in, NamedIs named) {
  int res[2];
  if (pipe(res) != 0) return {};
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(res[0]);
    // The other ends in `keep`, `b` and `n` stay open until the child exits. Closing them early
    // would leave the socket without a peer or hang up the pty.
    int keep[2] = {-1, -1};
    int a = -1, b = -1;
    if (in == kStdinNull) a = open("/dev/null", O_RDWR);
    if (in == kStdinPipe && pipe(keep) == 0) a = keep[0];
    if (in == kStdinSocket && socketpair(AF_UNIX, SOCK_STREAM, 0, keep) == 0) a = keep[0];
    // `b` gets the master side and `a` the slave, so the door sees the terminal end.
    if (in == kStdinPty) openpty(&b, &a, nullptr, nullptr, nullptr);
    dup2(a, 0);
    dup2(a, 1);
    int n[2] = {-1, -1};
    if (named == kNamedSocket && socketpair(AF_UNIX, SOCK_STREAM, 0, n) == 0) dup2(n[0], kNamedFd);
    if (named == kNamedPipe && pipe(n) == 0) dup2(n[0], kNamedFd);
    // This socket is neither bound, listening nor connected; it stands for a stream socket without
    // a peer.
    if (named == kNamedListening) {
      int s = socket(AF_UNIX, SOCK_STREAM, 0);
      dup2(s, kNamedFd);
    }
    // The fork inherits the parent's globals, so both are reset before the case's values go in.
    gDrop = DropInfo{};
    gDoor = DoorState{};
    gDrop.CommKind = kind;
    gDrop.CommHandle = handle;
    gDrop.DropBaud = baud;
    ChooseLink();
    // The report is three flag digits, the speed, a bar and the text. A telnet link at 38400
    // starts "11138400|", which the parent splits into 1, 1, 1 and 38400.
    std::string r = std::string(LinkIsOpen() ? "1" : "0") + (LinkIsTelnet() ? "1" : "0") + (gDoor.Remote ? "1" : "0") +
                    std::to_string(gDoor.Baud) + "|" + LinkChoiceText();
    if (write(res[1], r.data(), r.size()) < 0) _exit(2);
    // _exit skips the test program's own exit handlers in the child.
    _exit(0);
  }
  // The parent must drop its copy of the write end, or the read below would never meet end of
  // file.
  close(res[1]);
  std::string r = ReadToEnd(res[0]);
  close(res[0]);
  int status;
  waitpid(pid, &status, 0);
  Outcome o;
  // A child that died before writing leaves less than the flags and one speed digit; the empty
  // `line` then fails the text checks in the tests.
  if (r.size() < 4) return o;
  o.open = r[0] == '1';
  o.telnet = r[1] == '1';
  o.remote = r[2] == '1';
  size_t bar = r.find('|');
  o.baud = static_cast<unsigned>(std::stoul(r.substr(3, bar - 3)));
  o.line = r.substr(bar + 1);
  return o;
}

TEST(LinkChoice, NamedLinksAndTheirFallbacks) {
  struct Case {
    const char* what;
    uint8_t kind;
    int handle;
    uint32_t baud;
    StdinIs in;
    NamedIs named;
    bool telnet, remote;
    const char* lineHas;
  } cases[] = {
      {"socket mode: the named socket, telnet", kCommSocket, kNamedFd, 0, kStdinNull, kNamedSocket, true, true,
       "telnet on socket 7"},
      {"named socket wins over a socket on stdin", kCommSocket, kNamedFd, 0, kStdinSocket, kNamedSocket, true, true,
       "telnet on socket 7"},
      {"Magicka stdio mode: a pipe named, stdin a pty", kCommSocket, kNamedFd, 0, kStdinPty, kNamedPipe, false, true,
       "no connected stream socket"},
      {"an unconnected socket is no link", kCommSocket, kNamedFd, 0, kStdinSocket, kNamedListening, false, true,
       "standard input, a socket"},
      {"Synchronet stdio mode: local comm type, stdin a pty", kCommLocal, 0, 0, kStdinPty, kNamedNone, false, true,
       "says local"},
      {"old ENiGMA: handle -1", kCommSocket, -1, 0, kStdinPty, kNamedNone, false, true, "names no socket"},
      {"handle 0 is standard input", kCommSocket, 0, 0, kStdinSocket, kNamedNone, false, true, "is standard I/O"},
      {"nothing usable: local", kCommSocket, kNamedFd, 0, kStdinNull, kNamedPipe, false, false, "local mode"},
      {"local and nothing on stdin", kCommLocal, 0, 0, kStdinPipe, kNamedNone, false, false,
       "neither a tty nor a socket"},
      {"stdio named, stdin a pty", kCommStdio, -1, 57600, kStdinPty, kNamedNone, false, true, "says standard I/O"},
  };
  for (const auto& c : cases) {
    Outcome o = Choose(c.kind, c.handle, c.baud, c.in, c.named);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(o.telnet, c.telnet);
    EXPECT_EQ(o.remote, c.remote);
    EXPECT_EQ(o.open, c.remote);
    // The text tells apart rows whose flags are equal, such as the unconnected socket and handle
    // 0, and so shows which rule made the choice.
    EXPECT_NE(o.line.find(c.lineHas), std::string::npos) << o.line;
    // The stdio row gives 57600 and keeps it, the named socket gives 0 and expects 38400, and a
    // local outcome expects 0.
    unsigned wantBaud = !c.remote ? 0u : c.baud ? c.baud : 38400u;   // a remote link without a speed shows 38400
    EXPECT_EQ(o.baud, wantBaud);
  }
}

// Here the speed decides, not the kind of descriptor: 2400 opens the link even on a pipe, which
// the local row above turns down, and 0 means local even on a pty.
TEST(LinkChoice, PortFilesKeepTheirRule) {
  Outcome remote = Choose(kCommPort, -1, 2400, kStdinPipe, kNamedNone);
  EXPECT_TRUE(remote.open);
  EXPECT_TRUE(remote.remote);
  EXPECT_EQ(remote.baud, 2400u);
  EXPECT_NE(remote.line.find("standard input and output at 2400 bps"), std::string::npos);
  Outcome local = Choose(kCommPort, -1, 0, kStdinPty, kNamedNone);
  EXPECT_FALSE(local.open);
  EXPECT_FALSE(local.remote);
  EXPECT_NE(local.line.find("local mode"), std::string::npos);
}

}  // namespace
