// Upload lock: flock on a lock file that stays in place (removing it would let
// a third process lock a new file while the old one is still held).
#include "platform/uploadlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

UploadLockResult UploadLockTry(UploadLock& lock, const std::string& path) {
  if (lock.fd >= 0) return kUploadLockHeld;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kUploadLockUnavailable;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? kUploadLockBusy : kUploadLockUnavailable;
  }
  lock.fd = fd;
  return kUploadLockHeld;
}

void UploadLockRelease(UploadLock& lock) {
  if (lock.fd < 0) return;
  flock(lock.fd, LOCK_UN);
  close(lock.fd);
  lock.fd = -1;
}
