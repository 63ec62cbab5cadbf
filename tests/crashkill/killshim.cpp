// LD_PRELOAD shim for crash tests: counts the calls that change a file
// (write, pwrite, fsync, fdatasync, ftruncate on regular files; rename, link,
// unlink) and kills the process with SIGKILL before the Nth of them
// (ORVEL_KILL_AT=N). With ORVEL_KILL_TORN=1 a write that is the Nth call puts
// the first half of its bytes on the file before the kill, as a power cut
// does in the middle of a write.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

long gCalls = 0;

long KillAt() {
  static long at = [] {
    const char* s = std::getenv("ORVEL_KILL_AT");
    return s ? std::atol(s) : 0L;
  }();
  return at;
}

bool Torn() {
  static bool torn = [] {
    const char* s = std::getenv("ORVEL_KILL_TORN");
    return s && s[0] == '1';
  }();
  return torn;
}

bool IsRegular(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// True when this call is the one to die at.
bool ThisOne() { return KillAt() > 0 && ++gCalls == KillAt(); }

[[noreturn]] void Die() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (IsRegular(fd) && ThisOne()) {
    if (Torn() && n > 1) real(fd, buf, n / 2);
    Die();
  }
  return real(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (IsRegular(fd) && ThisOne()) {
    if (Torn() && n > 1) real(fd, buf, n / 2, off);
    Die();
  }
  return real(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) { return pwrite(fd, buf, n, off); }

int fsync(int fd) {
  static auto real = Next<int (*)(int)>("fsync");
  if (IsRegular(fd) && ThisOne()) Die();
  return real(fd);
}

int fdatasync(int fd) {
  static auto real = Next<int (*)(int)>("fdatasync");
  if (IsRegular(fd) && ThisOne()) Die();
  return real(fd);
}

int ftruncate(int fd, off_t size) {
  static auto real = Next<int (*)(int, off_t)>("ftruncate");
  if (IsRegular(fd) && ThisOne()) Die();
  return real(fd, size);
}

int ftruncate64(int fd, off_t size) { return ftruncate(fd, size); }

int rename(const char* from, const char* to) {
  static auto real = Next<int (*)(const char*, const char*)>("rename");
  if (ThisOne()) Die();
  return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
  if (ThisOne()) Die();
  return real(fromDir, from, toDir, to);
}

int link(const char* from, const char* to) {
  static auto real = Next<int (*)(const char*, const char*)>("link");
  if (ThisOne()) Die();
  return real(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (ThisOne()) Die();
  return real(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
  static auto real = Next<int (*)(const char*)>("unlink");
  if (ThisOne()) Die();
  return real(path);
}

}  // extern "C"
