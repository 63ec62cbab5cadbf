#include "support/callerprogram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

int RunCallerProgram(PtyProcess& door, const std::vector<std::string>& argv, const std::string& stderrPath,
                     size_t cutAfter, size_t* passed) {
  int toSender[2], fromSender[2];
  if (pipe(toSender) != 0 || pipe(fromSender) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(toSender[0], 0);
    dup2(fromSender[1], 1);
    int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(toSender[0]);
  close(fromSender[1]);
  size_t sent = 0;
  bool cut = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallerProgramWaitMs);
  char buf[4096];
  while (std::chrono::steady_clock::now() < until) {
    pollfd fds[2] = {{door.callerFd, POLLIN, 0}, {fromSender[0], POLLIN, 0}};
    if (poll(fds, 2, 100) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(door.callerFd, buf, sizeof buf);
      if (n > 0 && write(toSender[1], buf, static_cast<size_t>(n)) < 0) {}
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(fromSender[0], buf, std::min(sizeof buf, cutAfter - sent));
      if (n <= 0) break;   // the sender has ended
      if (write(door.callerFd, buf, static_cast<size_t>(n)) != n) break;
      sent += static_cast<size_t>(n);
      if (sent >= cutAfter) {
        cut = true;
        break;
      }
    }
  }
  if (cut || std::chrono::steady_clock::now() >= until) kill(pid, SIGKILL);
  close(toSender[1]);
  close(fromSender[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (passed) *passed = sent;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

