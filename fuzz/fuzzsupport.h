// Small helpers the fuzz targets share: one scratch directory per process,
// files written and read whole, a directory's bytes for before/after
// comparisons, and splitting an input into length-prefixed pieces.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace fuzz {

// A scratch directory made once per process (under /dev/shm when there is one).
inline const std::string& Scratch() {
  static std::string dir = [] {
    char tmpl[] = "/dev/shm/orvel-fuzz-XXXXXX";
    char tmpl2[] = "/tmp/orvel-fuzz-XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    if (!d) d = ::mkdtemp(tmpl2);
    if (!d) std::abort();
    return std::string(d);
  }();
  return dir;
}

inline void WriteFile(const std::string& path, const std::string& data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

inline bool ReadFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return true;
}

// Every regular file of a directory with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return files;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    std::string data;
    if (::stat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && ReadFile(dir + "/" + name, data))
      files[name] = data;
  }
  ::closedir(d);
  return files;
}

// Removes every file of a directory (one level; the targets make no subdirectories in it).
inline void Empty(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") ::unlink((dir + "/" + name).c_str());
  }
  ::closedir(d);
}

// Reads the input piece by piece.
struct Reader {
  const uint8_t* p;
  size_t n;
  bool Empty() const { return n == 0; }
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  uint16_t Word() {
    uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | Byte() << 8);
  }
  // The next `len` bytes (fewer at the end of the input).
  std::string Take(size_t len) {
    if (len > n) len = n;
    std::string s(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
    return s;
  }
  // A piece whose length is in the next two bytes.
  std::string Piece() { return Take(Word()); }
  std::string Rest() {
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    n = 0;
    return s;
  }
};

// Ends the run as a finding, with a line that says which invariant broke.
[[noreturn]] inline void Broken(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzz
