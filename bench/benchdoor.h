// The real door on a pty for the benchmarks: a headless remote caller's
// view (controlling terminal and standard input/output on the pty), and a
// monotonic clock in milliseconds.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace benchdoor {

inline double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

struct Door {
  pid_t pid = -1;
  int master = -1;
  std::string out;
};

// Starts `exe` in `cwd` on a fresh 80x25 pty, standard error on /dev/null.
inline bool Spawn(Door& d, const std::string& exe, const std::string& cwd) {
  int slave;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  if (openpty(&d.master, &slave, nullptr, nullptr, &ws) != 0) return false;
  fcntl(d.master, F_SETFD, FD_CLOEXEC);
  d.pid = fork();
  if (d.pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);   // headless, as under most BBS packages
    dup2(slave, 0);
    dup2(slave, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  return d.pid > 0;
}

// Reads the caller's side until `what` has come; false on timeout or hang-up.
inline bool ReadUntil(Door& d, const std::string& what, int timeoutMs) {
  double end = NowMs() + timeoutMs;
  while (d.out.find(what) == std::string::npos) {
    int left = static_cast<int>(end - NowMs());
    if (left <= 0) return false;
    pollfd p{d.master, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char buf[8192];
    ssize_t n = read(d.master, buf, sizeof buf);
    if (n <= 0) return false;
    d.out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace benchdoor
