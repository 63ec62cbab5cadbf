// DOS name rules on a case-sensitive file system, whole-file atomic replace
// and the file operations that end the program with a run-time error.
#include "platform/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/runerror.h"
#include "platform/text.h"
#include "platform/writeall.h"

namespace {

constexpr const char* kOpOpen = "open";
constexpr const char* kOpCreate = "create";
constexpr const char* kOpRead = "read";
constexpr const char* kOpWrite = "write";
constexpr const char* kOpClose = "close";
constexpr const char* kOpRename = "rename";

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// `dir` joined with `name` ("" is the current directory).
std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The entry of `dir` equal to `name` without case: the exact name when it
// exists, else the first variant in name order; "" when none.
std::string FindVariant(const std::string& dir, const std::string& name) {
  if (Exists(Join(dir, name))) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (EqualNoCase(n, name) && (best.empty() || n < best)) best = n;
  }
  closedir(d);
  return best;
}

// Resolves each component of `path` without case. `resolveLast` false leaves
// the last component as given. `complete` tells whether every resolved
// component was found; after the first missing one the rest stay as given.
std::string ResolvePath(const std::string& path, bool resolveLast, bool& complete) {
  complete = true;
  if (path.empty()) return path;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      parts.push_back(path.substr(start));
      break;
    }
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  bool absolute = path[0] == '/';
  std::string out = absolute ? "/" : "";
  for (size_t i = absolute ? 1 : 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    std::string use = part;
    if (!part.empty() && part != "." && part != ".." && complete && (resolveLast || !last)) {
      std::string found = FindVariant(out, part);
      if (found.empty())
        complete = false;
      else
        use = found;
    }
    if (!out.empty() && out.back() != '/') out += '/';
    out += use;
  }
  return out;
}

[[noreturn]] void FailErrno(const char* op, const std::string& name, bool writing, int err) {
  // A missing directory while creating is "path not found", as on DOS.
  if (writing && err == ENOENT) RunTimeError(kDosPathNotFound, op, name, err);
  RunTimeErrorErrno(op, name, writing, err);
}

// Writes all of `buf` or ends the program (a full disk is error 101).
void WriteAllOrFail(int fd, const std::string& name, const void* buf, size_t n) {
  if (WriteAll(fd, buf, n) < n) FailErrno(kOpWrite, name, true, errno);
}

}  // namespace

std::string DosResolve(const std::string& path) {
  bool complete = false;
  std::string r = ResolvePath(path, true, complete);
  return complete ? r : path;
}

std::string DosCreateName(const std::string& path) {
  bool complete = false;
  std::string dirs = ResolvePath(path, false, complete);
  if (!complete) return dirs;
  size_t slash = dirs.rfind('/');
  std::string base = slash == std::string::npos ? dirs : dirs.substr(slash + 1);
  if (base.empty()) return dirs;
  std::string found = FindVariant(slash == std::string::npos ? "" : dirs.substr(0, slash + 1), base);
  if (found.empty()) return dirs;
  return slash == std::string::npos ? found : dirs.substr(0, slash + 1) + found;
}

bool DosIsFile(const std::string& path) {
  struct stat st;
  return stat(DosResolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DosIsDirectory(const std::string& path) {
  struct stat st;
  return stat(DosResolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> DosListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(DosResolve(dir.empty() ? "." : dir).c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string FileExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < base) return "";
  return path.substr(dot + 1);
}

std::string StripExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < base) return path;
  return path.substr(0, dot);
}

bool DosOpenRead(DosFile& f, const std::string& path) {
  f.name = DosResolve(path);
  int fd = open(f.name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  f.fd = fd;
  return true;
}

bool DosOpenReadIfExists(DosFile& f, const std::string& path) {
  f.name = DosResolve(path);
  int fd = open(f.name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return false;
  if (fd < 0) FailErrno(kOpOpen, f.name, false, errno);
  struct stat st{};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    FailErrno(kOpOpen, f.name, false, err);
  }
  f.fd = fd;
  return true;
}

void DosCreate(DosFile& f, const std::string& path) {
  f.name = DosCreateName(path);
  int fd = open(f.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) FailErrno(kOpCreate, f.name, true, errno);
  f.fd = fd;
}

void DosOpenAppend(DosFile& f, const std::string& path) {
  f.name = DosCreateName(path);
  int fd = open(f.name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) FailErrno(kOpCreate, f.name, true, errno);
  f.fd = fd;
}

bool DosCreateNew(DosFile& f, const std::string& path) {
  f.name = DosCreateName(path);
  int fd = open(f.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return false;
  if (fd < 0) FailErrno(kOpCreate, f.name, true, errno);
  f.fd = fd;
  return true;
}

namespace {
// Opens `path` for appending without following a symbolic link, creating it
// (then `ifNew` goes in front); writes everything with one write and cuts a
// write that stops short back off, so no torn line stays. -1: the open failed
// (errno set); else whether all was written.
int AppendWhole(const std::string& name, const std::string& ifNew, const std::string& data) {
  std::string bytes = data;
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    bytes = ifNew + data;   // only the program that creates the file writes the header
  } else if (errno == EEXIST) {
    fd = open(name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return -1;
  // One write call, not WriteAll's loop: O_APPEND makes a single write land
  // whole at the end even with other nodes appending.
  ssize_t w;
  while ((w = write(fd, bytes.data(), bytes.size())) < 0 && errno == EINTR) {
  }
  bool whole = w == static_cast<ssize_t>(bytes.size());
  if (!whole && w > 0) {
    // Cut the torn piece back off, unless another writer has appended since.
    off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat st;
    if (end >= w && fstat(fd, &st) == 0 && st.st_size == end) {
      int r = ftruncate(fd, end - w);
      (void)r;
    }
  }
  if (close(fd) != 0) whole = false;
  return whole ? 1 : 0;
}
}  // namespace

bool DosAppendRecord(const std::string& path, const std::string& header, const std::string& data) {
  std::string name = DosCreateName(path);
  int r = AppendWhole(name, header, data);
  if (r < 0) FailErrno(kOpCreate, name, true, errno);
  return r == 1;
}

bool DosAppendQuietly(const std::string& path, const std::string& ifNew, const std::string& data) {
  return AppendWhole(DosCreateName(path), ifNew, data) == 1;
}

size_t DosRead(DosFile& f, void* buf, size_t n) {
  if (f.fd < 0) RunTimeError(kDosFileNotOpen, kOpRead, f.name, EBADF);
  char* p = static_cast<char*>(buf);
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(f.fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) FailErrno(kOpRead, f.name, false, errno);
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

void DosWrite(DosFile& f, const void* buf, size_t n) {
  if (f.fd < 0) RunTimeError(kDosFileNotOpen, kOpWrite, f.name, EBADF);
  WriteAllOrFail(f.fd, f.name, buf, n);
}

void DosClose(DosFile& f) {
  if (f.fd < 0) RunTimeError(kDosFileNotOpen, kOpClose, f.name, EBADF);
  int fd = f.fd;
  f.fd = -1;
  if (close(fd) != 0 && errno != EINTR) FailErrno(kOpClose, f.name, true, errno);
}

bool DosReadWhole(const std::string& path, std::string& out) {
  out.clear();
  DosFile f;
  if (!DosOpenRead(f, path)) return false;
  char buf[65536];
  size_t n;
  while ((n = DosRead(f, buf, sizeof buf)) > 0) out.append(buf, n);
  close(f.fd);
  f.fd = -1;
  return true;
}

bool DosDelete(const std::string& path) {
  std::string name = DosResolve(path);
  struct stat st;
  if (lstat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(name.c_str()) == 0;
}

std::string DosDirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int DosCreateTempBeside(const std::string& target, int mode, std::string& tempName) {
  size_t slash = target.rfind('/');
  std::string tmpl = slash == std::string::npos ? "." + target + ".XXXXXX"
                                                : target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // mkostemp makes the file private: it gets the mode asked for, else the old
  // file's permissions, else the usual ones for a new file.
  mode_t m;
  struct stat st;
  if (mode >= 0) {
    m = static_cast<mode_t>(mode);
  } else if (stat(target.c_str(), &st) == 0) {
    m = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    m = 0666 & ~mask;
  }
  fchmod(fd, m);
  tempName = tmpl;
  return fd;
}

void DosSyncDirectory(const std::string& dir) {
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

void AtomicBegin(AtomicFile& af, const std::string& path) {
  af.target = DosCreateName(path);
  int fd = DosCreateTempBeside(af.target, -1, af.tmp.name);
  if (fd < 0) FailErrno(kOpCreate, af.target, true, errno);
  af.tmp.fd = fd;
}

void AtomicWrite(AtomicFile& af, const void* buf, size_t n) {
  if (af.tmp.fd < 0) RunTimeError(kDosFileNotOpen, kOpWrite, af.target, EBADF);
  int fd = af.tmp.fd;
  // On failure the temporary goes; the target was never touched.
  if (WriteAll(fd, buf, n) < n) {
    int err = errno;
    AtomicAbandon(af);
    FailErrno(kOpWrite, af.target, true, err);
  }
}

void AtomicCommit(AtomicFile& af) {
  if (af.tmp.fd < 0) RunTimeError(kDosFileNotOpen, kOpClose, af.target, EBADF);
  if (fsync(af.tmp.fd) != 0 && errno != EINVAL) {
    int err = errno;
    AtomicAbandon(af);
    FailErrno(kOpWrite, af.target, true, err);
  }
  int fd = af.tmp.fd;
  af.tmp.fd = -1;
  if (close(fd) != 0 && errno != EINTR) {
    int err = errno;
    unlink(af.tmp.name.c_str());
    FailErrno(kOpClose, af.target, true, err);
  }
  if (rename(af.tmp.name.c_str(), af.target.c_str()) != 0) {
    int err = errno;
    unlink(af.tmp.name.c_str());
    FailErrno(kOpRename, af.target, true, err);
  }
  DosSyncDirectory(DosDirectoryOf(af.target));
}

void AtomicAbandon(AtomicFile& af) {
  if (af.tmp.fd >= 0) close(af.tmp.fd);
  af.tmp.fd = -1;
  if (!af.tmp.name.empty()) unlink(af.tmp.name.c_str());
}

void DosWriteFileAtomic(const std::string& path, const std::string& data) {
  AtomicFile af;
  AtomicBegin(af, path);
  AtomicWrite(af, data.data(), data.size());
  AtomicCommit(af);
}
