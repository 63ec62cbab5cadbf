// POSIX side of the message-base files: fcntl byte-range locks, pread/pwrite.
#include "platform/filelock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/link.h"

namespace {
constexpr int64_t kLockWaitLimitMs = 30000;   // long enough for a tosser run over the base
constexpr int kLockRetryMs = 50;
// Holds the errno of the latest failed call. A later success does not reset it, so it means
// something only right after a failure.
int gLastError = 0;
LockWaitPolicy gWaitPolicy = nullptr;
bool gTimedOut = false;
int gFaultCountdown = 0;

// Counts one file call for the crash-test hook.
void FaultPoint() {
  // With a count of 3 two calls run and the third ends here, before its system call. _exit skips
  // atexit handlers and stdio flushing, so the files stay as a crash would leave them.
  if (gFaultCountdown > 0 && --gFaultCountdown == 0) _exit(kFaultExitCode);
}

// Must run before anything else can change errno. The false result lets callers write `ok ||
// Fail()`.
bool Fail() {
  gLastError = errno;
  return false;
}
}  // namespace

void SharedFaultAfterCalls(int n) { gFaultCountdown = n; }
int SharedLastError() { return gLastError; }

bool SharedOpen(SharedFile& f, const std::string& path, bool writable) {
  FaultPoint();
  f.name = path;
  f.fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (f.fd < 0) return Fail();
  struct stat st;
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(f.fd);
    f.fd = -1;
    if (errno == 0) errno = EISDIR;
    return Fail();
  }
  return true;
}

bool SharedCreateNew(SharedFile& f, const std::string& path) {
  FaultPoint();
  f.name = path;
  f.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  return f.fd >= 0 || Fail();
}

// Without O_EXCL or O_TRUNC an existing file is accepted and keeps its contents.
bool SharedCreateEmptyIfMissing(const std::string& path) {
  FaultPoint();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Fail();
  ::close(fd);
  return true;
}

// POSIX drops all of this process's fcntl locks on a file when any descriptor for it closes, even
// locks taken through another SharedFile. Resetting fd makes a second close harmless.
void SharedClose(SharedFile& f) {
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
}

namespace {
// A write lock on `length` bytes from `start`.
struct flock WriteLockRange(int64_t start, int64_t length) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  // To fcntl a length of 0 means from `start` to the end of the file, however far it grows.
  fl.l_len = length;
  return fl;
}
}  // namespace

void SharedSetLockWaitPolicy(LockWaitPolicy policy) { gWaitPolicy = policy; }
bool SharedLockTimedOut() { return gTimedOut; }
void SharedForgetLockTimeout() { gTimedOut = false; }

int64_t SharedLockWaitLimitMs() {
  const char* e = std::getenv("ORVEL_LOCK_WAIT_MS");
  if (e && *e) {
    char* end = nullptr;
    long long v = std::strtoll(e, &end, 10);
    // The whole value must be a number of 0 or more: "500" counts, while "500ms" and "-1" fall
    // back to the default.
    if (end && *end == 0 && v >= 0) return v;
  }
  return kLockWaitLimitMs;
}

// Polls with F_SETLK rather than blocking in F_SETLKW, so the policy, a hang-up and the limit are
// looked at between tries. With a limit of 120 ms the tries fall at about 0, 50, 100 and 150 ms,
// and the last one gives up. The descriptor must be open for writing, as fcntl demands for a write
// lock.
bool SharedLock(SharedFile& f, int64_t start, int64_t length) {
  FaultPoint();
  struct flock fl = WriteLockRange(start, length);
  int64_t limit = SharedLockWaitLimitMs();
  int64_t begin = MonotonicMs();
  for (;;) {
    if (::fcntl(f.fd, F_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) return Fail();
    if ((gWaitPolicy && !gWaitPolicy()) || gLinkHangupSignal || MonotonicMs() - begin >= limit) {
      // Also set when the policy or a hang-up ends the wait, and a later successful lock does not
      // clear it.
      gTimedOut = true;
      errno = EWOULDBLOCK;
      return Fail();
    }
    SleepMs(kLockRetryMs);
  }
}

// One try without waiting; a failure here leaves the timed-out flag alone.
bool SharedTryLock(SharedFile& f, int64_t start, int64_t length) {
  FaultPoint();
  struct flock fl = WriteLockRange(start, length);
  return ::fcntl(f.fd, F_SETLK, &fl) == 0 || Fail();
}

void SharedUnlock(SharedFile& f, int64_t start, int64_t length) {
  struct flock fl = {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  ::fcntl(f.fd, F_SETLK, &fl);
}

int64_t SharedSize(SharedFile& f) {
  FaultPoint();
  struct stat st;
  if (::fstat(f.fd, &st) != 0) {
    Fail();
    return -1;
  }
  return st.st_size;
}

bool SharedReadAt(SharedFile& f, int64_t offset, void* buf, size_t n) {
  FaultPoint();
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::pread(f.fd, p, n, offset);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Fail();
    // End of file before n bytes is an error, and buf may by then be partly filled.
    if (r == 0) {
      errno = EIO;
      return Fail();
    }
    p += r;
    n -= static_cast<size_t>(r);
    offset += r;
  }
  return true;
}

// pwrite at an offset, the only positioned write, so its own loop beside WriteAll.
bool SharedWriteAt(SharedFile& f, int64_t offset, const void* buf, size_t n) {
  FaultPoint();
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t r = ::pwrite(f.fd, p, n, offset);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = ENOSPC;
      return Fail();
    }
    p += r;
    n -= static_cast<size_t>(r);
    offset += r;
  }
  return true;
}

bool SharedSync(SharedFile& f) {
  FaultPoint();
  return ::fsync(f.fd) == 0 || Fail();
}

bool SharedTruncate(SharedFile& f, int64_t size) {
  FaultPoint();
  return ::ftruncate(f.fd, size) == 0 || Fail();
}

bool SharedLinkNew(const std::string& from, const std::string& to) {
  FaultPoint();
  return ::link(from.c_str(), to.c_str()) == 0 || Fail();
}

bool SharedRemove(const std::string& path) {
  FaultPoint();
  return ::unlink(path.c_str()) == 0 || Fail();
}

// Replaces an existing `to`, unlike SharedLinkNew.
bool SharedRename(const std::string& from, const std::string& to) {
  FaultPoint();
  return ::rename(from.c_str(), to.c_str()) == 0 || Fail();
}

bool SharedCreateTemp(SharedFile& f, const std::string& dir) {
  FaultPoint();
  f.name = dir;
  f.tempName.clear();
  f.fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (f.fd >= 0) return true;
  // These errors mean that O_TMPFILE is not supported here, so a named file is tried; others are
  // real failures.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail();
  // Counts on across calls, so this process does not repeat a name; one left by an earlier process
  // with the same pid gives EEXIST and the next number is tried.
  static unsigned serial = 0;
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = dir + "/.orvel-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tmp";
    f.fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (f.fd >= 0) {
      f.tempName = name;
      return true;
    }
    if (errno != EEXIST) return Fail();
  }
  return Fail();
}

bool SharedPublish(SharedFile& f, const std::string& path) {
  FaultPoint();
  if (!f.tempName.empty()) {
    // link, unlike rename, refuses an existing path. On failure tempName stays set, so
    // SharedDiscardTemp can still remove the file.
    if (::link(f.tempName.c_str(), path.c_str()) != 0) return Fail();
    ::unlink(f.tempName.c_str());
    f.tempName.clear();
    f.name = path;
    return true;
  }
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", f.fd);
  // The unnamed file is reached through its /proc entry; without AT_SYMLINK_FOLLOW the link would
  // be made to that entry instead of the open file.
  if (::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return Fail();
  f.name = path;
  return true;
}

void SharedDiscardTemp(SharedFile& f) {
  if (!f.tempName.empty()) ::unlink(f.tempName.c_str());
  f.tempName.clear();
  SharedClose(f);
}

std::string SharedFullPath(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  char buf[4096];
  if (::getcwd(buf, sizeof buf) == nullptr) return "./" + name;
  std::string dir = buf;
  // Only the root directory already ends in a slash; this avoids "//name".
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

void SharedScanDirectory(const std::string& dir, void (*fn)(const char* name, void* ctx), void* ctx) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    // Skips just "." and ".."; other names with a leading dot reach fn.
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    fn(n, ctx);
  }
  ::closedir(d);
}

bool SharedFileTimes(const std::string& path, int64_t& mtimeNs, int64_t& ctimeNs) {
  FaultPoint();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail();
  // Widened before multiplying: 5 s and 20 ns give 5000000020, too big for 32 bits.
  mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}
