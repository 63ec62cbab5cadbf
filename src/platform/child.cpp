// Child programs: the command interpreter with "-c" and a command line, or
// alone for the sysop's shell; the local terminal is handed over meanwhile.
#include "platform/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "platform/link.h"
#include "platform/terminal.h"

namespace {

constexpr const char* kDefaultShell = "/bin/sh";
constexpr int kKillGraceMs = 1000;   // SIGTERM, then SIGKILL after this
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

int Spawn(const std::vector<std::string>& argv, int inFd, int outFd, int errFd) {
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);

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
    for (;;) {
      // A hang-up (also one that came before the wait began) ends the child:
      // SIGTERM to its group, SIGKILL after a grace period.
      if (gLinkHangupSignal && killedAt < 0) {
        kill(-pid, SIGTERM);
        killedAt = MonotonicMs();
      }
      pid_t r = waitpid(pid, &wstatus, killedAt < 0 ? 0 : WNOHANG);
      if (r == pid) break;
      if (r < 0 && errno != EINTR) break;
      if (r == 0) {
        if (MonotonicMs() - killedAt > kKillGraceMs) kill(-pid, SIGKILL);
        SleepMs(10);
      }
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
  if (pid > 0) kill(-pid, SIGTERM);
}
