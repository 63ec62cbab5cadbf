// Child programs: the command interpreter with "-c" and a command line, or
// alone for the sysop's shell; the local terminal is handed over meanwhile.
#include "platform/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/link.h"
#include "platform/terminal.h"

namespace {

constexpr const char* kDefaultShell = "/bin/sh";
constexpr int kKillGraceMs = 300;    // SIGHUP + SIGTERM, then SIGKILL after this
constexpr int kWatchMs = 20;         // the link and the child are looked at this often
constexpr int kFirstFreeFd = 10;

volatile pid_t gChildPid = 0;        // read by the signal handler

// A copy of `fd` above the standard descriptors (/dev/null for -1).
int PrepareFd(int fd) {
  if (fd < 0) return open("/dev/null", O_RDWR);
  return fcntl(fd, F_DUPFD, kFirstFreeFd);
}

// Makes `pgrp` the terminal's foreground group, so a child in its own group
// can read the controlling terminal it was given.
void ForegroundOn(int fd, pid_t pgrp) {
  if (fd < 0) return;
  void (*old)(int) = signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(fd, pgrp);
  signal(SIGTTOU, old);
}

struct ProcInfo {
  int pid, parent, group;
  char state;
};

// Every process of the system from /proc.
std::vector<ProcInfo> ListProcesses() {
  std::vector<ProcInfo> procs;
  DIR* d = opendir("/proc");
  if (!d) return procs;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char path[300], buf[512];
    std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) continue;
    buf[n] = 0;
    // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
    const char* close = std::strrchr(buf, ')');
    ProcInfo p{std::atoi(e->d_name), 0, 0, 0};
    if (!close || std::sscanf(close + 1, " %c %d %d", &p.state, &p.parent, &p.group) != 3) continue;
    procs.push_back(p);
  }
  closedir(d);
  return procs;
}

// A process of one of the groups still runs (zombies left to an init that
// reaps late do not count).
bool AnyGroupAlive(const std::vector<int>& groups) {
  for (const ProcInfo& p : ListProcesses()) {
    if (p.state == 'Z' || p.group == getpgrp()) continue;
    if (std::find(groups.begin(), groups.end(), p.group) != groups.end()) return true;
  }
  return false;
}

int Spawn(const std::vector<std::string>& argv, int inFd, int outFd, int errFd) {
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  LinkSetHangupAction(KillRunningChild);   // a hang-up signal ends the child at once

  bool termWasPresent = gTerm.present;
  LinkFlush();
  if (termWasPresent) TermSuspend();

  int report[2];  // exec failure report: closes on a successful exec
  if (pipe2(report, O_CLOEXEC) != 0) report[0] = report[1] = -1;
  // The controlling terminal, if the child gets it, has to be handed back.
  int ttyFd = -1;
  for (int fd : {inFd, outFd, errFd}) {
    if (fd >= 0 && isatty(fd) && tcgetpgrp(fd) == getpgrp()) {
      ttyFd = fd;
      break;
    }
  }

  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    ForegroundOn(ttyFd, getpid());
    int fds[3] = {PrepareFd(inFd), PrepareFd(outFd), PrepareFd(errFd)};
    for (int i = 0; i < 3; ++i) {
      if (fds[i] >= 0) dup2(fds[i], i);
    }
    for (int sig : {SIGHUP, SIGTERM, SIGPIPE, SIGINT, SIGQUIT, SIGTTOU, SIGTTIN, SIGTSTP, SIGCHLD})
      signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (report[0] >= 0) close(report[0]);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != report[1]) close(fd);
    execvp(args[0], args.data());
    int err = errno;
    if (report[1] >= 0) {
      // One plain write: a pipe takes these few bytes whole or not at all.
      ssize_t w = write(report[1], &err, sizeof err);
      (void)w;
    }
    _exit(127);
  }
  if (report[1] >= 0) close(report[1]);
  int status = -1;
  if (pid > 0) {
    setpgid(pid, pid);  // also here, so a kill of the group cannot miss
    gChildPid = pid;
    ForegroundOn(ttyFd, pid);
    bool execFailed = false;
    if (report[0] >= 0) {
      int err = 0;
      ssize_t n;
      while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
      }
      execFailed = n == static_cast<ssize_t>(sizeof err);
    }
    int wstatus = 0;
    int64_t killedAt = -1;
    int stage = 0;   // signals sent to the group: 1 SIGHUP + SIGTERM, 2 SIGKILL
    std::vector<int> groups;
    for (;;) {
      // A hang-up signal, or the link closing under us (no signal at all),
      // ends the child: SIGHUP and SIGTERM to its group, SIGKILL after a
      // grace period.
      if (stage == 0 && (gLinkHangupSignal || LinkPeerGone())) {
        SignalProcessGroups(groups, pid, SIGHUP);
        SignalProcessGroups(groups, pid, SIGCONT);
        SignalProcessGroups(groups, pid, SIGTERM);
        killedAt = MonotonicMs();
        stage = 1;
      }
      pid_t r = waitpid(pid, &wstatus, WNOHANG);
      if (r == pid) break;
      if (r < 0 && errno != EINTR) break;
      if (stage == 1 && MonotonicMs() - killedAt > kKillGraceMs) {
        SignalProcessGroups(groups, pid, SIGKILL);
        stage = 2;
      }
      // Sleeps until a hang-up signal or the next look at the child and the link.
      pollfd p{LinkSignalFd(), POLLIN, 0};
      if (p.fd >= 0) {
        poll(&p, 1, kWatchMs);
      } else {
        SleepMs(kWatchMs);
      }
    }
    if (stage > 0) {
      // The rest of the tree had its signals too: it gets what is left of the
      // grace period to end by itself (a wrapper removing its work files),
      // then whatever still runs is killed.
      while (AnyGroupAlive(groups) && MonotonicMs() - killedAt <= kKillGraceMs) SleepMs(kWatchMs / 2);
      SignalProcessGroups(groups, 0, SIGKILL);
    }
    gChildPid = 0;
    ForegroundOn(ttyFd, getpgrp());
    if (!execFailed && WIFEXITED(wstatus)) status = WEXITSTATUS(wstatus);
    if (!execFailed && WIFSIGNALED(wstatus)) status = 128 + WTERMSIG(wstatus);
  }
  if (report[0] >= 0) close(report[0]);
  if (termWasPresent) TermResume();
  return status;
}

}  // namespace

std::string CommandInterpreter() {
  const char* c = std::getenv("COMSPEC");
  return c && *c ? std::string(c) : std::string(kDefaultShell);
}

int RunCommandLine(const std::string& commandLine, int inFd, int outFd, int errFd) {
  // The DOS form "/C command" is the shell's "-c command".
  std::string line = commandLine;
  if (line.size() >= 3 && line[0] == '/' && (line[1] == 'C' || line[1] == 'c') && line[2] == ' ')
    line.erase(0, 3);
  return Spawn({CommandInterpreter(), "-c", line}, inFd, outFd, errFd);
}

int RunInterpreter(int inFd, int outFd, int errFd) {
  return Spawn({CommandInterpreter()}, inFd, outFd, errFd);
}

void KillRunningChild() {
  pid_t pid = gChildPid;
  if (pid > 0) {
    kill(-pid, SIGHUP);
    kill(-pid, SIGTERM);
  }
}

std::vector<int> ProcessGroupsUnder(int root) {
  std::vector<ProcInfo> procs = ListProcesses();
  std::vector<int> groups = {root};
  std::vector<int> todo = {root};
  while (!todo.empty()) {
    int parent = todo.back();
    todo.pop_back();
    for (const ProcInfo& p : procs) {
      if (p.parent != parent) continue;
      todo.push_back(p.pid);
      if (std::find(groups.begin(), groups.end(), p.group) == groups.end()) groups.push_back(p.group);
    }
  }
  return groups;
}

void SignalProcessGroups(std::vector<int>& known, int root, int sig) {
  if (root > 0) {
    for (int g : ProcessGroupsUnder(root))
      if (std::find(known.begin(), known.end(), g) == known.end()) known.push_back(g);
  }
  for (int g : known)
    if (g > 1 && g != getpgrp()) kill(-g, sig);
}
