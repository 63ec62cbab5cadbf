/*
 * Gives a test a private directory and whole-file helpers built on plain POSIX calls. The
 * constructor creates the directory and throws when it cannot, while the destructor hands the path
 * to RemoveTree, which passes over failures in silence. Reading goes through the two-argument
 * ReadToEnd, and CopyFile holds the whole file in memory between reading and writing.
 */
#include "support/tempdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/orvel-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable buffer with its own terminating
  // NUL.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path = buf.data();
}

TempDir::~TempDir() { RemoveTree(path); }

std::string TempDir::File(const std::string& name) const { return path + "/" + name; }

void RemoveTree(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, so a link to a directory takes the unlink branch below.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);  // a test may have made it read-only
    if (DIR* d = opendir(path.c_str())) {
      // The names are collected and the directory closed before recursing, so nothing is deleted
      // during the scan and deep trees don't pile up descriptors.
      std::vector<std::string> names;
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
      for (const auto& n : names) RemoveTree(path + "/" + n);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

bool WriteTextFile(const std::string& path, const std::string& data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = write(fd, data.data() + off, data.size() - off);
    if (n <= 0) {
      close(fd);
      return false;
    }
    off += static_cast<size_t>(n);
  }
  // A delayed write error may show up only at close.
  return close(fd) == 0;
}

bool ReadToEnd(int fd, std::string& out) {
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return n == 0;
}

std::string ReadToEnd(int fd) {
  std::string out;
  ReadToEnd(fd, out);
  return out;
}

bool ReadTextFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool whole = ReadToEnd(fd, out);
  close(fd);
  return whole;
}

std::string FileText(const std::string& path) {
  std::string s;
  ReadTextFile(path, s);
  return s;
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::string data;
  struct stat st;
  if (stat(from.c_str(), &st) != 0 || !ReadTextFile(from, data)) return false;
  if (!WriteTextFile(to, data)) return false;
  // The 0644 in WriteTextFile is subject to the umask and counts only for a new file, so the mode
  // is set explicitly.
  return chmod(to.c_str(), st.st_mode & 07777) == 0;
}
