/*
 * Runs a program on one or two ptys, gathers its output and collects its exit status. PtySpawn
 * fills a PtyProcess, and the reading and waiting calls then go through PumpOnce, which appends to
 * both output buffers, so waiting for one terminal also drains the other. Reap records the end of
 * the program in the same struct, and later calls check that record before they touch the pid.
 */
#include "support/ptyprocess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/tempdir.h"

extern char** environ;

namespace {

// Uses the monotonic clock, so setting the system time does not move a deadline.
int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool MakePty(int& master, int& slave, int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return false;
  // Keeps these descriptors out of the started program; a master left open there would hide a
  // hang-up from it. The copies that dup2 makes on 0 to 2 do not inherit the flag and survive the
  // exec.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return true;
}

// Inherited entries are dropped when their name is in unsetEnv or set again in env, then env is
// appended. An inherited TERM=xterm with TERM=ansi in env leaves just TERM=ansi; a name in both
// lists ends up set.
std::vector<std::string> BuildEnv(const PtyOptions& o) {
  std::vector<std::string> env;
  auto overridden = [&](const std::string& entry) {
    std::string name = entry.substr(0, entry.find('='));
    for (const auto& u : o.unsetEnv)
      if (u == name) return true;
    for (const auto& e : o.env)
      if (e.substr(0, e.find('=')) == name) return true;
    return false;
  };
  for (char** e = environ; e && *e; ++e)
    if (!overridden(*e)) env.push_back(*e);
  for (const auto& e : o.env) env.push_back(e);
  return env;
}

// Reads what is ready on `fd` into `out`; closes nothing. False at EOF/EIO.
bool ReadSome(int fd, std::string& out) {
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    out.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;
}

// One poll round over both masters, at most `ms` long.
void PumpOnce(PtyProcess& p, int ms) {
  pollfd fds[2];
  int nfds = 0;
  // The array is filled without gaps, so the sysop's entry may be at 0 or 1; -1 means not polled.
  int idxCaller = -1, idxSysop = -1;
  if (p.callerFd >= 0) {
    idxCaller = nfds;
    fds[nfds++] = {p.callerFd, POLLIN, 0};
  }
  if (p.sysopFd >= 0) {
    idxSysop = nfds;
    fds[nfds++] = {p.sysopFd, POLLIN, 0};
  }
  if (nfds == 0) {
    // Without a master there is nothing to poll, but the time must still pass or the callers'
    // loops would spin.
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
    return;
  }
  if (poll(fds, static_cast<nfds_t>(nfds), ms) <= 0) return;
  // A master whose slave is closed by everyone reports POLLHUP/EIO; after
  // that there is nothing more to read, so keep the fd but stop polling it
  // briefly to avoid a busy loop.
  bool idle = true;
  if (idxCaller >= 0 && (fds[idxCaller].revents & (POLLIN | POLLHUP | POLLERR))) {
    if (ReadSome(p.callerFd, p.callerOut)) idle = false;
  }
  if (idxSysop >= 0 && (fds[idxSysop].revents & (POLLIN | POLLHUP | POLLERR))) {
    if (ReadSome(p.sysopFd, p.sysopOut)) idle = false;
  }
  if (idle) {
    timespec ts{0, 5 * 1000000L};
    nanosleep(&ts, nullptr);
  }
}

bool Reap(PtyProcess& p, int flags) {
  // After the status is collected the pid may belong to another process, so it is not waited for
  // again.
  if (p.exited || p.pid <= 0) return p.exited;
  int status = 0;
  pid_t r = waitpid(p.pid, &status, flags);
  // With WNOHANG, waitpid returns 0 while the program runs, and exited stays false.
  if (r == p.pid) {
    p.exited = true;
    if (WIFEXITED(status)) p.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) p.termSignal = WTERMSIG(status);
  }
  return p.exited;
}

// buf is callerOut or sysopOut of the same p, so it grows as PumpOnce runs. Searching before
// reading finds text that came in earlier, even with a timeout of 0, and searching the whole
// buffer from `from` finds a pattern split over two reads.
bool ReadUntil(PtyProcess& p, std::string& buf, std::string_view pattern, int timeoutMs,
               size_t from) {
  int64_t end = NowMs() + timeoutMs;
  for (;;) {
    if (buf.size() >= from && buf.find(pattern, from) != std::string::npos) return true;
    int64_t left = end - NowMs();
    if (left <= 0) return false;
    PumpOnce(p, static_cast<int>(left < 50 ? left : 50));
  }
}

// A write may take only part of the bytes, so the loop goes on from off until all are written or
// an error comes.
bool WriteAll(int fd, std::string_view bytes) {
  if (fd < 0) return false;
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

PtyProcess::~PtyProcess() {
  if (pid > 0 && !exited) {
    // SIGKILL cannot be caught or ignored, so the blocking Reap that follows gets its status and
    // leaves no zombie.
    kill(pid, SIGKILL);
    Reap(*this, 0);
  }
  if (callerFd >= 0) close(callerFd);
  if (sysopFd >= 0) close(sysopFd);
}

bool PtySpawn(PtyProcess& p, const std::vector<std::string>& argv, const PtyOptions& o) {
  int cm = -1, cs = -1, sm = -1, ss = -1;
  if (!MakePty(cm, cs, o.cols, o.rows)) return false;
  if (o.control == kCtlSysop && !MakePty(sm, ss, o.cols, o.rows)) {
    close(cm);
    close(cs);
    return false;
  }
  // The pointer arrays are made before the fork and point into env and argCopy, which must not
  // change or go away before execve.
  std::vector<std::string> env = BuildEnv(o);
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // A new session starts without a controlling terminal, and its leader can take one with
    // TIOCSCTTY. With kCtlNone it stays without.
    setsid();
    if (o.control == kCtlSysop) ioctl(ss, TIOCSCTTY, 0);
    if (o.control == kCtlCaller) ioctl(cs, TIOCSCTTY, 0);
    int err = o.stderrPath.empty()
                  ? open("/dev/null", O_WRONLY)
                  : open(o.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(cs, 0);
    dup2(cs, 1);
    if (o.stderrIsCaller)
      dup2(cs, 2);
    else if (err >= 0)
      dup2(err, 2);
    // Exit code 126 tells a bad working directory from a failed exec, which gives 127.
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    // Ignored signals and the signal mask survive an exec, so settings of the test process would
    // otherwise change how the program reacts.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // The parent must not keep the slave ends open, or the masters would not report a hang-up when
  // the program ends.
  close(cs);
  if (ss >= 0) close(ss);
  p.pid = pid;
  p.callerFd = cm;
  p.sysopFd = sm;
  return true;
}

bool PtyReadUntil(PtyProcess& p, std::string_view pattern, int timeoutMs, size_t from) {
  return ReadUntil(p, p.callerOut, pattern, timeoutMs, from);
}

bool PtySysopReadUntil(PtyProcess& p, std::string_view pattern, int timeoutMs, size_t from) {
  return ReadUntil(p, p.sysopOut, pattern, timeoutMs, from);
}

void PtyDrain(PtyProcess& p, int ms) {
  int64_t end = NowMs() + ms;
  // PumpOnce returns early when data arrives, so the remaining time is worked out afresh each
  // round.
  for (int64_t left; (left = end - NowMs()) > 0;) PumpOnce(p, static_cast<int>(left));
}

bool PtyWrite(PtyProcess& p, std::string_view bytes) { return WriteAll(p.callerFd, bytes); }

bool PtySysopWrite(PtyProcess& p, std::string_view bytes) { return WriteAll(p.sysopFd, bytes); }

bool PtyWaitExit(PtyProcess& p, int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  // Checks for the exit without blocking and reads in between for up to 20 ms; a program stuck on
  // a full pty could not reach its end otherwise.
  while (!Reap(p, WNOHANG)) {
    int64_t left = end - NowMs();
    if (left <= 0) return false;
    PumpOnce(p, static_cast<int>(left < 20 ? left : 20));
  }
  // Collect what is still buffered in the masters.
  PumpOnce(p, 0);
  return true;
}

void PtyHangUp(PtyProcess& p) {
  if (p.callerFd >= 0) close(p.callerFd);
  // With -1, PumpOnce skips this master and the destructor does not close it a second time.
  p.callerFd = -1;
}

void PtyKill(PtyProcess& p, int sig) {
  // The check matters beyond a finished program: kill with the initial pid of -1 would signal
  // every process it is permitted to.
  if (p.pid > 0 && !p.exited) kill(p.pid, sig);
}

pid_t FindSleep(const std::string& arg) {
  // The kernel ends each argument in cmdline with a zero byte, so the whole text is compared: "30"
  // does not match "sleep 300", nor does a sleep started as /bin/sleep.
  const std::string want = "sleep" + std::string(1, '\0') + arg + std::string(1, '\0');
  pid_t found = 0;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      // Only entries with numeric names are processes.
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      std::string cmd;
      if (ReadTextFile(std::string("/proc/") + e->d_name + "/cmdline", cmd) && cmd == want)
        found = static_cast<pid_t>(std::atoi(e->d_name));
    }
    closedir(d);
  }
  return found;
}
