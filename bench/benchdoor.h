// The real door on a pty for the benchmarks: a headless remote caller's
// view (controlling terminal and standard input/output on the pty), and a
// monotonic clock in milliseconds.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "config/config.h"
#include "platform/dosfile.h"

namespace benchdoor {

inline double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A fresh directory under /tmp with the door's folder (a copy of the built
// program and a default ORVEL.CFG posting to `dir`/msg) and a node folder
// with a DORINFO1.DEF, as a BBS would lay them out.
struct BenchDirs {
  std::string dir, doorDir, nodeDir, exe;
};

inline bool MakeBenchDirs(BenchDirs& b) {
  char tmpl[] = "/tmp/orvel-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  b.dir = tmpl;
  b.doorDir = b.dir + "/door";
  b.nodeDir = b.dir + "/node";
  mkdir(b.doorDir.c_str(), 0755);
  mkdir(b.nodeDir.c_str(), 0755);
  b.exe = b.doorDir + "/orvel";
  {
    std::ifstream src(std::string(ORVEL_BUILD_DIR) + "/orvel", std::ios::binary);
    std::ofstream dst(b.exe, std::ios::binary);
    dst << src.rdbuf();
  }
  chmod(b.exe.c_str(), 0755);
  SetDefaults();
  gConfig.OutputFile[0].Set(b.dir + "/msg");
  gConfig.LogFile.Set("ORVEL.LOG");
  DosWriteFileAtomic(b.doorDir + "/ORVEL.CFG", std::string(reinterpret_cast<const char*>(&gConfig), kConfigSize));
  DosWriteFileAtomic(b.nodeDir + "/DORINFO1.DEF",
                     "Bench BBS\r\nBig\r\nChief\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nNight\r\nOwl\r\n"
                     "Springfield\r\n1\r\n10\r\n60\r\n");
  return true;
}

inline void RemoveBenchDirs(const BenchDirs& b) {
  std::string rm = "rm -rf '" + b.dir + "'";
  if (std::system(rm.c_str()) != 0) {}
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
