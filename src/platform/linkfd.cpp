// Descriptor checks for the link choice and for where standard error goes.
#include "platform/linkfd.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

// Asks the kernel what a descriptor is; a negative or closed one gives false, nullptr or -1. The
// tty reopen uses the same-file check to confirm what it opened.
bool FdIsConnectedStreamSocket(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return false;
  sockaddr_storage peer{};
  socklen_t plen = sizeof peer;
  // Fails on a listening or unconnected stream socket, which the type check alone lets through.
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) == 0;
}

const char* FdLinkKind(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return nullptr;
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (isatty(fd)) return "a tty";
  return nullptr;
}

bool FdsSameFile(int a, int b) {
  struct stat sa, sb;
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

int OpenOwnTtyWriter(int fd) {
  if (fd < 0 || !isatty(fd)) return -1;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  // O_NOCTTY keeps this open from giving the process a controlling terminal; O_CLOEXEC keeps the
  // descriptor out of exec'd programs.
  int w = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // On a mismatch -1 goes back, and LinkFlush then writes to outFd instead.
  if (w >= 0 && !FdsSameFile(w, fd)) {
    close(w);
    w = -1;
  }
  return w;
}
