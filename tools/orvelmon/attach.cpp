// Attaching to a node: the terminal in raw mode on the alternate screen, the
// door's screen bytes shown, the keys sent as read, the sysop's shell run
// here when the door asks for it, and the terminal restored at every end.
#include "attach.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/child.h"

#include "platform/consolesocket.h"
#include "platform/rawmode.h"
#include "platform/terminal.h"
#include "platform/writeall.h"

namespace {

constexpr int kHelloWaitMs = 5000;
constexpr int kShellKillGraceMs = 1000;
constexpr const char* kEnterScreen = "\x1b[?1049h\x1b[H\x1b[2J\x1b[?7l";
constexpr const char* kLeaveScreen = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr const char* kShellScreen = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[H\x1b[2J";

struct AttachState {
  int sock = -1;
  bool tty = false;
  bool raw = false;
  termios saved{};
  int sigPipe[2] = {-1, -1};
  volatile sig_atomic_t winch = 0;
  volatile sig_atomic_t quit = 0;
};
AttachState gA;

void WriteOut(const std::string& s) { WriteAll(1, s); }

// send() rather than WriteAll: MSG_NOSIGNAL, so a door that went away is an
// error here, not a SIGPIPE.
bool SendAll(const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = send(gA.sock, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

void OnSignal(int sig) {
  if (sig == SIGWINCH) gA.winch = 1;
  else gA.quit = 1;
  char b = 0;
  ssize_t w = write(gA.sigPipe[1], &b, 1);
  (void)w;
}

void EnterRaw() {
  if (!gA.tty) return;
  termios t = gA.saved;
  MakeRawMode(t);
  tcsetattr(0, TCSAFLUSH, &t);
  gA.raw = true;
}

void LeaveRaw() {
  if (gA.tty && gA.raw) tcsetattr(0, TCSADRAIN, &gA.saved);
  gA.raw = false;
}

void Restore() {
  if (!gA.raw) return;
  WriteOut(kLeaveScreen);
  LeaveRaw();
}

// Tells the door what this terminal is: character set and size.
bool SendViewerInfo() {
  winsize ws{};
  if (ioctl(1, TIOCGWINSZ, &ws) != 0) ws = winsize{};
  char leds = 0;
  uint8_t flags = (LocaleIsUtf8() ? kViewerUtf8 : 0) | (ioctl(0, KDGETLED, &leds) == 0 ? kViewerLinuxConsole : 0);
  std::string p;
  p.push_back(static_cast<char>(flags));
  for (uint16_t v : {ws.ws_col, ws.ws_row}) {
    p.push_back(static_cast<char>(v >> 8));
    p.push_back(static_cast<char>(v & 0xFF));
  }
  return SendAll(ConsoleFrame(kFrameViewer, p));
}

// Reads from the door into `buf`: 1 read (or interrupted), 0 nothing within
// the timeout, -1 the door's end.
int ReadSocket(std::string& buf, int timeoutMs) {
  pollfd p{gA.sock, POLLIN, 0};
  int r = poll(&p, 1, timeoutMs);
  if (r < 0) return errno == EINTR ? 1 : -1;
  if (r == 0) return 0;
  char chunk[8192];
  ssize_t n = recv(gA.sock, chunk, sizeof chunk, MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 1;
  if (n <= 0) return -1;
  buf.append(chunk, static_cast<size_t>(n));
  return 1;
}

// Ends the shell's process group and the groups of the jobs it started:
// hang-up, then terminate, then kill.
void StopShell(pid_t pid) {
  std::vector<int> groups;
  SignalProcessGroups(groups, pid, SIGHUP);
  SignalProcessGroups(groups, pid, SIGCONT);
  SignalProcessGroups(groups, pid, SIGTERM);
  for (int waited = 0; waited < kShellKillGraceMs; waited += 50) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      SignalProcessGroups(groups, 0, SIGKILL);
      return;
    }
    usleep(50 * 1000);
  }
  SignalProcessGroups(groups, pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Runs the door's command interpreter in this terminal, in the node's
// directory, as the foreground job; false when the door ended meanwhile.
bool RunShell(const std::string& request, std::string& buf) {
  size_t nul = request.find('\0');
  std::string interpreter = request.substr(0, nul);
  std::string dir = nul == std::string::npos ? std::string() : request.substr(nul + 1);
  if (interpreter.empty()) interpreter = "/bin/sh";
  WriteOut(kShellScreen);
  LeaveRaw();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (gA.tty) tcsetpgrp(0, getpid());
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH, SIGPIPE, SIGCHLD})
      signal(sig, SIG_DFL);
    if (!dir.empty() && chdir(dir.c_str()) != 0) perror(dir.c_str());
    execl(interpreter.c_str(), interpreter.c_str(), static_cast<char*>(nullptr));
    perror(interpreter.c_str());
    _exit(127);
  }
  bool doorLives = true;
  if (pid > 0) {
    setpgid(pid, pid);
    if (gA.tty) tcsetpgrp(0, pid);
    int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
      pollfd fds[2] = {{gA.sock, POLLIN, 0}, {pidFd, POLLIN, 0}};
      // Without a process descriptor the wait for the shell is checked every half second.
      int r = poll(fds, pidFd >= 0 ? 2 : 1, pidFd >= 0 ? -1 : 500);
      if (waitpid(pid, nullptr, WNOHANG) == pid) break;
      if (r > 0 && fds[0].revents) {
        bool open = ReadSocket(buf, 0) >= 0;
        char type;
        std::string payload;
        bool stop = !open;
        while (ConsoleNextFrame(buf, type, payload))
          if (type == kFrameShellEnd) stop = true;
        if (stop) {
          doorLives = open;
          StopShell(pid);
          break;
        }
      }
    }
    if (pidFd >= 0) close(pidFd);
    if (gA.tty) tcsetpgrp(0, getpgrp());
  }
  EnterRaw();
  WriteOut("\x1b[?7l");
  return doorLives && SendAll(ConsoleFrame(kFrameShellDone, ""));
}

}  // namespace

int AttachNode(const std::string& socketPath, const std::string& name) {
  gA.sock = ConsoleConnect(socketPath);
  if (gA.sock < 0) {
    std::fprintf(stderr, "orvelmon: cannot attach to %s: %s\n", name.c_str(), std::strerror(errno));
    return 1;
  }
  if (ConsolePeerUid(gA.sock) != static_cast<long>(getuid())) {
    std::fprintf(stderr, "orvelmon: %s is not run by you; not attaching\n", name.c_str());
    return 1;
  }
  std::string buf;
  char type = 0;
  std::string payload;
  for (int waited = 0; !ConsoleNextFrame(buf, type, payload); waited += 100) {
    if (waited >= kHelloWaitMs || ReadSocket(buf, 100) < 0) {
      std::fprintf(stderr, "orvelmon: %s did not answer\n", name.c_str());
      return 1;
    }
  }
  if (type == kFrameRefused) {
    std::fprintf(stderr, "orvelmon: %s refused: %s\n", name.c_str(), payload.c_str());
    return 2;
  }
  if (pipe2(gA.sigPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaction(sig, &sa, nullptr);
  // The shell may own the terminal for a while: mode changes from the
  // background must not stop this program.
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);

  gA.tty = isatty(0) && tcgetattr(0, &gA.saved) == 0;
  EnterRaw();
  gA.raw = true;  // the screen sequences are undone also without a tty
  WriteOut(kEnterScreen);
  atexit(Restore);
  if (!SendViewerInfo()) {
    Restore();
    std::fprintf(stderr, "orvelmon: %s has gone\n", name.c_str());
    return 1;
  }

  std::string message;
  bool running = true;
  bool stdinOpen = true;
  while (running) {
    pollfd fds[3] = {{gA.sock, POLLIN, 0}, {gA.sigPipe[0], POLLIN, 0}, {0, POLLIN, 0}};
    int r = poll(fds, stdinOpen ? 3 : 2, -1);
    if (r < 0 && errno != EINTR) break;
    if (fds[1].revents) {
      char drain[64];
      while (read(gA.sigPipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (gA.quit) {
      message = "Detached from " + name + ".";
      break;
    }
    if (gA.winch) {
      gA.winch = 0;
      SendViewerInfo();
    }
    if (r > 0 && stdinOpen && fds[2].revents) {
      char keys[512];
      ssize_t n = read(0, keys, sizeof keys);
      if (n <= 0 && !(n < 0 && errno == EINTR)) {
        stdinOpen = false;  // no keyboard any more: only watch
      } else if (n > 0) {
        std::string bytes(keys, static_cast<size_t>(n));
        size_t detach = bytes.find(static_cast<char>(kDetachKey));
        if (!SendAll(ConsoleFrame(kFrameKeys, bytes.substr(0, detach)))) {
          message = "The door on " + name + " has ended.";
          break;
        }
        if (detach != std::string::npos) {
          message = "Detached from " + name + ".";
          break;
        }
      }
    }
    if (r > 0 && fds[0].revents) {
      if (ReadSocket(buf, 0) < 0) {
        message = "The door on " + name + " has ended.";
        break;
      }
      while (running && ConsoleNextFrame(buf, type, payload)) {
        if (type == kFrameScreen) {
          WriteOut(payload);
        } else if (type == kFrameShell && !RunShell(payload, buf)) {
          message = "The door on " + name + " has ended.";
          running = false;
        }
      }
    }
  }
  Restore();
  close(gA.sock);
  std::printf("%s\n", message.c_str());
  return 0;
}
