/*
 * Drives a private tmux server by running the tmux client as a child process for each command. Run
 * puts the socket name and configuration file before the arguments and passes them to RunCapture.
 * Start has to succeed before there is a pane for keys, captures and waits. The waits poll against
 * a monotonic clock with 20 ms pauses.
 */
#include "support/tmux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the remaining time in ts, so the loop sleeps only for the
  // rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

constexpr const char* kServerConfig =
    "set -g status off\n"
    "set -g remain-on-exit on\n"
    "set -sg escape-time 0\n"
    "set -g history-limit 100\n";

}  // namespace

std::string RunCapture(const std::vector<std::string>& argv, int* rc) {
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) {
    if (rc) *rc = -1;
    return {};
  }
  // execvp wants writable char pointers. They point into this copy, which must stay alive and
  // unchanged until the exec.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The duplicate on descriptor 1 does not inherit O_CLOEXEC, so it survives the exec while both
    // pipe descriptors close.
    dup2(pipefd[1], 1);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 2);
    execvp(args[0], args.data());
    // Reached only when the exec failed. _exit keeps the child from running the test process's
    // exit handlers and flushing its buffers.
    _exit(127);
  }
  // With the parent's write end open, the read loop would never see the end of the pipe.
  close(pipefd[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  // The pipe is drained before waitpid, since a child with more output than the pipe holds would
  // otherwise block and never exit.
  while ((n = read(pipefd[0], buf, sizeof buf)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(pipefd[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal reports -1.
  if (rc) *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// A single quote closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

Tmux::Tmux() {
  static std::atomic<int> counter{0};
  socket = "orvel-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(NowMs() % 100000);
  WriteTextFile(dir.File("tmux.conf"), kServerConfig);
}

// The body runs before the members are destroyed, so the configuration file in `dir` still exists
// here.
Tmux::~Tmux() { Run({"kill-server"}); }

std::string Tmux::Run(const std::vector<std::string>& args, int* rc) {
  std::vector<std::string> argv = {"tmux", "-L", socket, "-f", dir.File("tmux.conf")};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCapture(argv, rc);
}

bool Tmux::Start(const std::string& command, int cols, int rows) {
  int rc = 0;
  Run({"new-session", "-d", "-s", session, "-x", std::to_string(cols), "-y", std::to_string(rows),
       command},
      &rc);
  return rc == 0;
}

bool Tmux::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", session};
  args.insert(args.end(), keys.begin(), keys.end());
  int rc = 0;
  Run(args, &rc);
  return rc == 0;
}

bool Tmux::SendText(const std::string& text) {
  int rc = 0;
  Run({"send-keys", "-t", session, "-l", text}, &rc);
  return rc == 0;
}

std::string Tmux::Capture(bool escapes) {
  std::vector<std::string> args = {"capture-pane", "-t", session, "-p"};
  if (escapes) args.push_back("-e");
  return Run(args);
}

bool Tmux::WaitFor(const std::string& text, int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  for (;;) {
    // Looking before checking the time gives at least one look, even with a timeout of 0.
    if (Capture().find(text) != std::string::npos) return true;
    if (NowMs() >= end) return false;
    SleepMs(20);
  }
}

void Tmux::PipeTo(const std::string& path) {
  Run({"pipe-pane", "-o", "-t", session, "cat >> " + ShellQuote(path)});
}

bool Tmux::WaitForPiped(const std::string& path, const std::string& text, size_t from, int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  std::string s;
  while (NowMs() < end) {
    ReadTextFile(path, s);
    if (s.size() > from && s.find(text, from) != std::string::npos) return true;
    if (Exited()) return false;
    SleepMs(20);
  }
  return false;
}

bool Tmux::Exited(int* status) {
  int rc = 0;
  std::string out =
      Run({"display-message", "-p", "-t", session, "#{pane_dead} #{pane_dead_status}"}, &rc);
  if (rc != 0) return true;  // the session is gone
  if (out.size() < 1 || out[0] != '1') return false;
  // The output "1 3" has the dead flag at offset 0 and the exit status from offset 2.
  if (status) *status = std::atoi(out.c_str() + 2);
  return true;
}

bool Tmux::WaitExit(int timeoutMs, int* status) {
  int64_t end = NowMs() + timeoutMs;
  for (;;) {
    if (Exited(status)) return true;
    if (NowMs() >= end) return false;
    SleepMs(20);
  }
}
