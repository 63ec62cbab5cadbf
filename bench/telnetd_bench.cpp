// The telnet front end serving callers who connect at the same moment: 50
// connections opened together, each until its first byte from a door (a
// one-line script) and, in socket mode, until the real door's menu. Prints
// each value with its target.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/menu.h"

namespace {

constexpr int kCallers = 50;
constexpr double kFirstByteTargetMs = 100.0;   // every caller answered
constexpr double kMenuTargetMs = 1000.0;       // every caller's menu from the real door

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

struct Server {
  pid_t pid = -1;
  int port = 0;
};

// Starts orvel-telnetd with `args`; reads the port it prints.
Server Start(const std::vector<std::string>& args) {
  int out[2];
  Server s;
  if (pipe(out) != 0) return s;
  s.pid = fork();
  if (s.pid == 0) {
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::vector<char*> argv;
    std::string prog = std::string(ORVEL_BUILD_DIR) + "/orvel-telnetd";
    argv.push_back(const_cast<char*>(prog.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  size_t colon = line.rfind(':');
  if (colon != std::string::npos) s.port = std::atoi(line.c_str() + colon + 1);
  return s;
}

void Stop(Server& s) {
  if (s.pid > 0) {
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
  }
}

// Opens kCallers connections at once; returns the ms until each one has
// seen `want` (or closed), the worst of them; -1 when one never did.
double Callers(int port, const std::string& want) {
  std::vector<int> fds;
  std::vector<std::string> got(kCallers);
  std::vector<bool> done(kCallers, false);
  double t0 = NowMs();
  for (int i = 0; i < kCallers; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    fds.push_back(fd);
  }
  int left = kCallers;
  double worst = 0;
  while (left > 0 && NowMs() - t0 < 20000) {
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    if (poll(p.data(), p.size(), 100) <= 0) continue;
    for (int i = 0; i < kCallers; ++i) {
      if (done[i] || !(p[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[8192];
      ssize_t n = read(fds[i], buf, sizeof buf);
      if (n > 0) got[i].append(buf, static_cast<size_t>(n));
      if (n <= 0 || got[i].find(want) != std::string::npos) {
        done[i] = true;
        --left;
        worst = NowMs() - t0;
      }
    }
  }
  for (int fd : fds) close(fd);
  return left == 0 ? worst : -1;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/telnetd-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = tmpl;
  std::string script = dir + "/door.sh";
  FILE* f = fopen(script.c_str(), "w");
  if (!f) return 1;
  fputs("#!/bin/sh\nprintf 'N'\nsleep 1\n", f);
  fclose(f);
  chmod(script.c_str(), 0755);
  mkdir((dir + "/nodes").c_str(), 0755);
  Server s = Start({"0", dir + "/nodes", script});
  double first = s.port ? Callers(s.port, "N") : -1;
  Stop(s);

  // The real door in socket mode with DOOR32.SYS.
  std::string door = dir + "/door";
  mkdir(door.c_str(), 0755);
  std::string cmd = "cp " + std::string(ORVEL_BUILD_DIR) + "/orvel " + door + "/ && " + ORVEL_BUILD_DIR +
                    "/orvel-mkcfg " + door + "/ORVEL.CFG DropFileType=3 LogFile=";
  double menu = -1;
  if (system(cmd.c_str()) == 0) {
    mkdir((dir + "/socket-nodes").c_str(), 0755);
    Server m = Start({"-S", "0", dir + "/socket-nodes", door + "/orvel"});
    menu = m.port ? Callers(m.port, BuiltInMenu()) : -1;
    Stop(m);
  }
  system(("rm -rf " + dir).c_str());
  bool ok = first >= 0 && first < kFirstByteTargetMs && menu >= 0 && menu < kMenuTargetMs;
  std::printf("%d callers at once, all answered: %.1f ms (target < %.0f ms)\n", kCallers, first, kFirstByteTargetMs);
  std::printf("%d callers at once in socket mode, all menus: %.1f ms (target < %.0f ms)\n", kCallers, menu,
              kMenuTargetMs);
  std::printf("%s\n", ok ? "all targets met" : "TARGET MISSED");
  return ok ? 0 : 1;
}
