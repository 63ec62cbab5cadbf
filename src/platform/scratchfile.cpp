/*
 * Gives a child's output a place to go that leaves no name behind, so nothing has to be deleted
 * later. The descriptor belongs to the caller until ScratchFileTake reads and closes it.
 * DirectoryWriteError stands apart and creates nothing.
 */
#include "platform/scratchfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dosfile.h"

int ScratchFileOpen() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // File systems without O_TMPFILE: a named file, removed at once.
  std::string name = dir + "/orvel-scratch.XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

std::string ScratchFileTake(int fd, size_t max) {
  std::string out;
  if (fd < 0) return out;
  char buf[4096];
  off_t at = 0;
  while (out.size() < max) {
    // Reads by its own offset from 0, since the writing may have left the file position at the
    // end.
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
  // Whole chunks can overshoot: with max 5000, two reads may bring 8192 bytes.
  if (out.size() > max) out.resize(max);
  close(fd);
  return out;
}

int DirectoryWriteError(const std::string& dir) {
  std::string d = dir.empty() ? std::string(".") : DosResolve(dir);
  struct stat st;
  if (stat(d.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return access(d.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}
