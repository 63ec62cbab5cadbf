/*
 * Runs test callbacks on a 64 KiB tmpfs that only a forked child and its own child can see. The
 * child mounts it, runs prepare, causes the trouble, lets a grandchild run action, then runs check
 * and reports two bytes through a pipe. The callbacks therefore cannot change variables of the
 * test itself.
 */
#include "support/smalldisk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr int kNoMount = 77;  // child exit code: mounting refused

int WaitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The filler file stays in dir after the close, which is what keeps the space taken.
void FillUp(const std::string& dir) {
  int fd = open((dir + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  std::vector<char> block(4096, 'F');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // The last partial block, byte by byte.
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

}  // namespace

DiskTrialResult RunWithDiskTrouble(const std::string& dir, DiskTrouble trouble,
                                   const std::function<void()>& prepare,
                                   const std::function<void()>& action,
                                   const std::function<bool()>& check) {
  DiskTrialResult result;
  int pipefd[2];
  if (pipe(pipefd) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    if (unshare(CLONE_NEWNS) != 0) _exit(kNoMount);
    // Has to come before the tmpfs mount: with shared propagation, that mount could show up
    // outside this namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(kNoMount);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) _exit(kNoMount);
    // Runs while the file system is still writable and has room.
    prepare();
    if (trouble == kDiskFull) {
      FillUp(dir);
    } else if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      _exit(kNoMount);
    }
    // A separate process, because action may end it; the child lives on to run check.
    pid_t g = fork();
    if (g == 0) {
      close(pipefd[1]);
      action();
      _exit(0);
    }
    int code = WaitChild(g);
    char report[2] = {static_cast<char>(code), static_cast<char>(check() ? 1 : 0)};
    ssize_t w = write(pipefd[1], report, 2);
    (void)w;
    _exit(0);
  }
  // With the parent's write end closed, the read below returns 0 if the child ends without a
  // report, instead of blocking.
  close(pipefd[1]);
  char report[2] = {0, 0};
  ssize_t n = read(pipefd[0], report, 2);
  close(pipefd[0]);
  int code = WaitChild(pid);
  if (code == kNoMount || n != 2) return result;
  result.supported = true;
  // A -1 from WaitChild travels as byte 0xFF, so exit code 255 also comes back as -1. Other codes
  // are read unsigned: 200 stays 200.
  result.actionExit = static_cast<signed char>(report[0]) == -1 ? -1
                                                               : static_cast<unsigned char>(report[0]);
  result.checkPassed = report[1] == 1;
  return result;
}
