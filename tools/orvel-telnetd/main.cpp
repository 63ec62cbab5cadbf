// orvel-telnetd: a small stand-in for a BBS's telnet front end. It listens on
// 127.0.0.1, writes a drop file for each caller into a node directory (the
// lowest node number free, so node directories are reused) and runs the door
// in one of the two ways Linux BBS packages do:
//   - on a pty in raw mode (the door's standard input, output and controlling
//     terminal), relaying between the socket and the pty and doing telnet
//     itself; the drop file is DOOR.SYS, or BBSDEV.DRP with -B;
//   - with -S, socket mode: the connection is handed to the door as an
//     inherited descriptor named in DOOR32.SYS (or BBSDEV.DRP with -B), with
//     standard input and output on /dev/null; the door speaks telnet itself.
//
//   orvel-telnetd [-1] [-S] [-B CHARSET] [-n name] [-l location] [-s sysop]
//                 [-m minutes] [-g GR|NG] PORT BASEDIR DOOR
//
// PORT 0 picks a free port; the port is printed as
// "listening on 127.0.0.1:PORT". -1 serves one caller, then exits. CHARSET is
// BBSDEV.DRP's charset line (UTF-8 lets a UTF-8 terminal call without luit).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <string>
#include <vector>

#include "doorsys.h"
#include "telnet.h"

namespace {

constexpr size_t kMaxBuffered = 64 * 1024;
constexpr int kTermAfterMs = 3000;   // after the caller hangs up: SIGTERM, then SIGKILL
constexpr int kKillAfterMs = 6000;

struct Options {
  DoorSysCaller caller;
  bool once = false;
  bool socketMode = false;
  std::string bbsdevCharset;   // non-empty: BBSDEV.DRP
  int port = 0;
  std::string baseDir;
  std::string door;
};

struct Node {
  int number = 0;
  int sock = -1;
  int master = -1;
  pid_t pid = -1;
  bool doorEnded = false;      // reaped
  bool sockClosed = false;
  bool socketMode = false;     // the door has the connection itself
  int64_t hangUpMs = 0;        // when the caller hung up
  int signalsSent = 0;
  TelnetState telnet;
  std::string toSock, toPty;
};

int gChildPipe[2] = {-1, -1};

void OnChild(int) {
  int saved = errno;
  char c = 0;
  if (write(gChildPipe[1], &c, 1) < 0) {}
  errno = saved;
}

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: orvel-telnetd [-1] [-S] [-B charset] [-n name] [-l location] [-s sysop] "
               "[-m minutes] [-g GR|NG] PORT BASEDIR DOOR\n");
  std::exit(2);
}

Options ParseArgs(int argc, char** argv) {
  Options o;
  int opt;
  while ((opt = getopt(argc, argv, "1SB:n:l:s:m:g:")) != -1) {
    switch (opt) {
      case '1': o.once = true; break;
      case 'S': o.socketMode = true; break;
      case 'B': o.bbsdevCharset = optarg; break;
      case 'n': o.caller.name = optarg; break;
      case 'l': o.caller.location = optarg; break;
      case 's': o.caller.sysop = optarg; break;
      case 'm': o.caller.minutes = std::atoi(optarg); break;
      case 'g': o.caller.graphics = optarg; break;
      default: Usage();
    }
  }
  if (argc - optind != 3) Usage();
  o.port = std::atoi(argv[optind]);
  o.baseDir = argv[optind + 1];
  o.door = argv[optind + 2];
  if (o.door.empty() || o.door[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) o.door = std::string(cwd) + "/" + o.door;
  }
  return o;
}

int Listen(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A full backlog: callers who connect at the same moment all wait their turn.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || listen(fd, SOMAXCONN) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

void CloseSockOnly(Node& n) {
  if (n.sock >= 0) close(n.sock);
  n.sock = -1;
}

// The node directory of the lowest node number no caller has now: node1,
// node2, ... (made when missing, reused as a BBS reuses its nodes).
std::string MakeNodeDir(const std::string& base, const std::list<Node>& nodes, int& number) {
  for (int n = 1; n < 10000; ++n) {
    bool taken = false;
    for (const Node& other : nodes) taken = taken || other.number == n;
    if (taken) continue;
    std::string dir = base + "/node" + std::to_string(n);
    struct stat st;
    if (mkdir(dir.c_str(), 0755) != 0 && !(errno == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      return std::string();
    number = n;
    return dir;
  }
  return std::string();
}

// Raw mode on the pty before the door runs: what a caller types at once is
// not echoed by a still-cooked pty.
void MakeRaw(int fd) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

// Standard input, output and error for the door; every other descriptor
// closed but `keep`.
void DoorDescriptors(int in, int out, const std::string& dir, int keep) {
  dup2(in, 0);
  dup2(out, 1);
  int err = open((dir + "/door.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err >= 0) dup2(err, 2);
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keep) close(fd);
}

// Socket mode: the door gets the connection itself (blocking, inherited) and
// /dev/null as standard input and output; no controlling terminal.
bool StartSocketDoor(Node& node, const std::string& door, const std::string& dir) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    setsid();
    int null = open("/dev/null", O_RDWR);
    DoorDescriptors(null, null, dir, node.sock);
    fcntl(node.sock, F_SETFD, 0);
    fcntl(node.sock, F_SETFL, fcntl(node.sock, F_GETFL) & ~O_NONBLOCK);
    if (chdir(dir.c_str()) < 0) _exit(127);
    execl(door.c_str(), door.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  node.pid = pid;
  node.socketMode = true;
  CloseSockOnly(node);
  return true;
}

// Runs the door on a new pty in `dir`; the pty becomes its controlling
// terminal, so the door runs headless and sees a hang-up when we close it.
bool StartDoor(Node& node, const std::string& door, const std::string& dir) {
  int master, slave;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) < 0) return false;
  MakeRaw(slave);
  pid_t pid = fork();
  if (pid < 0) {
    close(master);
    close(slave);
    return false;
  }
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    DoorDescriptors(slave, slave, dir, -1);
    if (chdir(dir.c_str()) < 0) _exit(127);
    execl(door.c_str(), door.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  SetNonBlocking(master);
  node.master = master;
  node.pid = pid;
  return true;
}

// The drop file of the mode: BBSDEV.DRP with -B, else DOOR32.SYS in socket
// mode and DOOR.SYS on a pty.
bool WriteDropFile(const Options& o, const std::string& dir, int node, int sock) {
  if (!o.bbsdevCharset.empty())
    return WriteDropText(dir + "/BBSDEV.DRP", BbsDevText(o.caller, node, o.socketMode ? sock : -1, o.bbsdevCharset));
  if (o.socketMode) return WriteDropText(dir + "/DOOR32.SYS", Door32Text(o.caller, node, sock));
  return WriteDoorSys(dir + "/DOOR.SYS", o.caller, node);
}

// One caller: a node, its drop file, its door.
void StartCaller(int sock, const Options& o, std::list<Node>& nodes, int& served) {
  Node node;
  node.sock = sock;
  std::string dir = MakeNodeDir(o.baseDir, nodes, node.number);
  bool started = !dir.empty() && WriteDropFile(o, dir, node.number, sock) &&
                 (o.socketMode ? StartSocketDoor(node, o.door, dir) : StartDoor(node, o.door, dir));
  if (!started) {
    std::fprintf(stderr, "orvel-telnetd: could not start the door for a caller\n");
    if (node.sock >= 0) close(node.sock);
    return;
  }
  ++served;
  if (!o.socketMode) node.toSock = TelnetGreeting(node.telnet);
  std::fprintf(stderr, "orvel-telnetd: node %d: caller connected, door pid %d\n", node.number, node.pid);
  nodes.push_back(std::move(node));
}

// Every caller waiting in the backlog, not one per wake-up.
void Accept(int listenFd, const Options& o, std::list<Node>& nodes, int& served) {
  for (;;) {
    if (o.once && served > 0) return;
    int sock = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (sock < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;   // EAGAIN: the backlog is empty (or a lack of descriptors: next wake-up)
    }
    StartCaller(sock, o, nodes, served);
  }
}

void CloseMaster(Node& n) {
  if (n.master >= 0) close(n.master);
  n.master = -1;
}

void CloseSock(Node& n) {
  if (n.sock >= 0) close(n.sock);
  n.sock = -1;
  n.sockClosed = true;
}

// The caller went away: close the pty (the door sees the hang-up).
void CallerHungUp(Node& n) {
  CloseSock(n);
  CloseMaster(n);
  n.toPty.clear();
  n.toSock.clear();
  if (!n.hangUpMs) n.hangUpMs = NowMs();
}

void ReadSock(Node& n) {
  uint8_t buf[4096];
  ssize_t r = read(n.sock, buf, sizeof buf);
  if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) {
    CallerHungUp(n);
    return;
  }
  if (r > 0) TelnetReceive(n.telnet, buf, static_cast<size_t>(r), n.toPty, n.toSock);
}

// Door output; EIO means every slave descriptor is closed (the door ended).
void ReadMaster(Node& n) {
  uint8_t buf[4096];
  ssize_t r = read(n.master, buf, sizeof buf);
  if (r > 0) {
    TelnetEscape(buf, static_cast<size_t>(r), n.toSock);
  } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
    CloseMaster(n);
  }
}

// Its own loop, not the platform's WriteAll: this program links none of the
// door's libraries, and a busy descriptor keeps the rest for the next turn.
void Flush(int fd, std::string& buf, bool& failed) {
  while (!buf.empty()) {
    ssize_t w = write(fd, buf.data(), buf.size());
    if (w > 0) {
      buf.erase(0, static_cast<size_t>(w));
    } else {
      if (w < 0 && errno != EAGAIN && errno != EINTR) failed = true;
      return;
    }
  }
}

void ReapChildren(std::list<Node>& nodes) {
  for (;;) {
    int status;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    for (Node& n : nodes) {
      if (n.pid != pid) continue;
      n.doorEnded = true;
      std::fprintf(stderr, "orvel-telnetd: node %d: door ended (%s %d)\n", n.number,
                   WIFEXITED(status) ? "exit" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    }
  }
}

// After the door ended: what it still wrote goes to the caller, then the
// connection is closed.
void FinishNode(Node& n) {
  if (n.master >= 0) {
    for (;;) {
      uint8_t buf[4096];
      ssize_t r = read(n.master, buf, sizeof buf);
      if (r <= 0) break;
      TelnetEscape(buf, static_cast<size_t>(r), n.toSock);
    }
    CloseMaster(n);
  }
  if (n.sock >= 0) {
    int flags = fcntl(n.sock, F_GETFL);
    fcntl(n.sock, F_SETFL, flags & ~O_NONBLOCK);
    timeval tv{5, 0};
    setsockopt(n.sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    bool failed = false;
    while (!n.toSock.empty() && !failed) Flush(n.sock, n.toSock, failed);
    shutdown(n.sock, SHUT_WR);
    CloseSock(n);
  }
}

// A door that outlives its caller gets what BBS packages send: SIGTERM, then SIGKILL.
void Escalate(Node& n, int64_t now) {
  if (!n.hangUpMs || n.doorEnded) return;
  if (n.signalsSent == 0 && now - n.hangUpMs >= kTermAfterMs) {
    kill(n.pid, SIGTERM);
    n.signalsSent = 1;
  } else if (n.signalsSent == 1 && now - n.hangUpMs >= kKillAfterMs) {
    kill(n.pid, SIGKILL);
    n.signalsSent = 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseArgs(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  if (pipe2(gChildPipe, O_CLOEXEC | O_NONBLOCK) < 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = OnChild;
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &sa, nullptr);

  int listenFd = Listen(o.port);
  if (listenFd >= 0) SetNonBlocking(listenFd);
  if (listenFd < 0) {
    std::fprintf(stderr, "orvel-telnetd: cannot listen on 127.0.0.1:%d: %s\n", o.port, std::strerror(errno));
    return 1;
  }
  std::printf("listening on 127.0.0.1:%d\n", BoundPort(listenFd));
  std::fflush(stdout);

  std::list<Node> nodes;
  int served = 0;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::pair<Node*, int>> owners;   // which node and which side (0 sock, 1 master)
    bool accepting = !(o.once && served > 0);
    if (accepting) fds.push_back({listenFd, POLLIN, 0});
    fds.push_back({gChildPipe[0], POLLIN, 0});
    owners.assign(fds.size(), {nullptr, -1});
    bool waitingForSignals = false;
    for (Node& n : nodes) {
      if (n.sock >= 0) {
        short ev = 0;
        if (n.toPty.size() < kMaxBuffered) ev |= POLLIN;
        if (!n.toSock.empty()) ev |= POLLOUT;
        fds.push_back({n.sock, ev, 0});
        owners.push_back({&n, 0});
      }
      if (n.master >= 0) {
        short ev = 0;
        if (n.toSock.size() < kMaxBuffered) ev |= POLLIN;
        if (!n.toPty.empty()) ev |= POLLOUT;
        fds.push_back({n.master, ev, 0});
        owners.push_back({&n, 1});
      }
      if (n.hangUpMs && !n.doorEnded) waitingForSignals = true;
    }
    int r = poll(fds.data(), fds.size(), waitingForSignals ? 500 : -1);
    if (r < 0 && errno != EINTR) break;
    for (size_t i = 0; r > 0 && i < fds.size(); ++i) {
      short re = fds[i].revents;
      if (!re) continue;
      if (fds[i].fd == listenFd && owners[i].first == nullptr) {
        Accept(listenFd, o, nodes, served);
        continue;
      }
      if (fds[i].fd == gChildPipe[0] && owners[i].first == nullptr) {
        char buf[64];
        while (read(gChildPipe[0], buf, sizeof buf) > 0) {}
        continue;
      }
      Node& n = *owners[i].first;
      bool failed = false;
      if (owners[i].second == 0 && n.sock >= 0) {
        if (re & (POLLIN | POLLHUP | POLLERR)) ReadSock(n);
        if (n.sock >= 0 && (re & POLLOUT)) Flush(n.sock, n.toSock, failed);
        if (failed) CallerHungUp(n);
      } else if (owners[i].second == 1 && n.master >= 0) {
        if (re & (POLLIN | POLLHUP | POLLERR)) ReadMaster(n);
        if (n.master >= 0 && (re & POLLOUT)) Flush(n.master, n.toPty, failed);
      }
    }
    // Caller input goes to the pty at once where it can.
    for (Node& n : nodes) {
      bool failed = false;
      if (n.master >= 0 && !n.toPty.empty()) Flush(n.master, n.toPty, failed);
      if (n.sock >= 0 && !n.toSock.empty()) Flush(n.sock, n.toSock, failed);
      if (failed) CallerHungUp(n);
    }
    ReapChildren(nodes);
    int64_t now = NowMs();
    for (auto it = nodes.begin(); it != nodes.end();) {
      Escalate(*it, now);
      // The door ended (reaped), or its pty closed and it is reaped too.
      if (it->doorEnded) {
        FinishNode(*it);
        it = nodes.erase(it);
      } else {
        ++it;
      }
    }
    if (o.once && served > 0 && nodes.empty()) break;
  }
  close(listenFd);
  return 0;
}
