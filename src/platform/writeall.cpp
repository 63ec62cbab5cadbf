// The whole-buffer write loop, blocking and waiting forms.
#include "platform/writeall.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

size_t WriteLoop(int fd, const void* data, size_t len, bool waitForRoom) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < len) {
    // Goes on at the first byte not yet taken: with 4 of 10 written, 6 are asked for from offset
    // 4.
    ssize_t n = write(fd, p + done, len - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && waitForRoom && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd w{fd, POLLOUT, 0};
      // No time limit; the result is not needed, as the next write shows whether there is room.
      poll(&w, 1, -1);
    } else {
      // A result of 0 sets no errno by itself.
      if (n == 0) errno = ENOSPC;
      break;
    }
  }
  return done;
}

}  // namespace

size_t WriteAll(int fd, const void* data, size_t len) { return WriteLoop(fd, data, len, false); }

size_t WriteAllWaiting(int fd, const void* data, size_t len) { return WriteLoop(fd, data, len, true); }
