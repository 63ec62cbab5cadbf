/*
 * Runs a second program with pipes as its standard input and output and shuttles bytes between
 * those pipes and the master side of a door's pty. RunCallerProgram starts the child, relays in a
 * poll loop and ends the child. The shared CallerProgram holds the pid and the two pipe ends that
 * the parent keeps.
 */
#include "support/callerprogram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

bool StartCallerProgram(CallerProgram& p, const std::vector<std::string>& argv, const std::string& stderrPath) {
  int toProgram[2], fromProgram[2];
  if (pipe(toProgram) != 0 || pipe(fromProgram) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(toProgram[0], 0);
    dup2(fromProgram[1], 1);
    int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    // Drops the inherited descriptors from 3 to 1023, among them the child's spare copies of the
    // pipe ends. With its own copy of the write end of toProgram, the program could never see end
    // of input.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent gives up the child's ends. Holding the write end of fromProgram would keep read
  // from reporting end of file when the program exits.
  close(toProgram[0]);
  close(fromProgram[1]);
  p.pid = pid;
  p.toProgram = toProgram[1];
  p.fromProgram = fromProgram[0];
  return true;
}

int EndCallerProgram(CallerProgram& p, bool kill) {
  if (kill) ::kill(p.pid, SIGKILL);
  // Closing comes before waiting: a program still reading its input then gets end of file instead
  // of blocking waitpid.
  close(p.toProgram);
  close(p.fromProgram);
  int status = 0;
  waitpid(p.pid, &status, 0);
  p = CallerProgram{};
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunCallerProgram(PtyProcess& door, const std::vector<std::string>& argv, const std::string& stderrPath,
                     size_t cutAfter, size_t* passed) {
  CallerProgram prog;
  if (!StartCallerProgram(prog, argv, stderrPath)) return -1;
  size_t sent = 0;
  bool cut = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallerProgramWaitMs);
  char buf[4096];
  while (std::chrono::steady_clock::now() < until) {
    pollfd fds[2] = {{door.callerFd, POLLIN, 0}, {prog.fromProgram, POLLIN, 0}};
    if (poll(fds, 2, 100) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(door.callerFd, buf, sizeof buf);
      if (n > 0 && write(prog.toProgram, buf, static_cast<size_t>(n)) < 0) {}
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      // Reads no more than the cut still allows: with cutAfter 5000 and 4096 bytes sent, the next
      // read asks for at most 904.
      ssize_t n = read(prog.fromProgram, buf, std::min(sizeof buf, cutAfter - sent));
      if (n <= 0) break;   // the sender has ended
      if (write(door.callerFd, buf, static_cast<size_t>(n)) != n) break;
      sent += static_cast<size_t>(n);
      if (sent >= cutAfter) {
        cut = true;
        break;
      }
    }
  }
  if (passed) *passed = sent;
  return EndCallerProgram(prog, cut || std::chrono::steady_clock::now() >= until);
}
