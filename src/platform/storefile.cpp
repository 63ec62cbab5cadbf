// Non-fatal whole-file writes: temporary file, fsync, rename; every failure
// is returned with the system's error text, and a temporary never stays.
#include "platform/storefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dosfile.h"
#include "platform/writeall.h"

namespace {

std::string ErrText(int err) { return std::strerror(err); }

// fsync and close; a file system without fsync (EINVAL) counts as flushed.
bool SyncClose(int fd, int& err) {
  bool ok = true;
  if (fsync(fd) != 0 && errno != EINVAL) {
    err = errno;
    ok = false;
  }
  // On Linux the descriptor is gone even after EINTR, so that is no failure. An earlier fsync
  // error is kept, being the first cause.
  if (close(fd) != 0 && errno != EINTR && ok) {
    err = errno;
    ok = false;
  }
  return ok;
}

// All of `data` into the new file, flushed and closed; false with the reason
// in `err` (the descriptor is closed either way).
bool FillAndClose(int fd, const std::string& data, int& err) {
  if (!WriteAll(fd, data)) {
    // Saved before close, which may overwrite errno.
    err = errno;
    close(fd);
    return false;
  }
  return SyncClose(fd, err);
}

}  // namespace

bool StoreStage(StagedFile& f, const std::string& path, const std::string& data, std::string& why, int mode) {
  f.target = DosCreateName(path);
  f.temp.clear();
  // The temporary lies beside the target because rename cannot cross file systems. Until
  // StorePublish runs, an existing target keeps its old content.
  int fd = DosCreateTempBeside(f.target, mode, f.temp);
  if (fd < 0) {
    why = ErrText(errno);
    return false;
  }
  int err = 0;
  bool ok = FillAndClose(fd, data, err);
  if (!ok) {
    why = ErrText(err);
    StoreDiscard(f);
  }
  return ok;
}

bool StorePublish(StagedFile& f, std::string& why) {
  // Nothing is staged after a publish, a discard or a failed StoreStage, so each of these ends
  // here.
  if (f.temp.empty()) {
    why = ErrText(EBADF);
    return false;
  }
  if (rename(f.temp.c_str(), f.target.c_str()) != 0) {
    // The reason is taken first, because the unlink in StoreDiscard can change errno.
    why = ErrText(errno);
    StoreDiscard(f);
    return false;
  }
  // The temporary name no longer exists; once it is cleared, a later StoreDiscard is harmless.
  f.temp.clear();
  DosSyncDirectory(DosDirectoryOf(f.target));
  return true;
}

void StoreDiscard(StagedFile& f) {
  if (!f.temp.empty()) unlink(f.temp.c_str());
  f.temp.clear();
}

bool StoreMakeDirectory(const std::string& path, int mode, std::string& why) {
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) {
    // With mode 0770 and umask 022, mkdir alone would leave 0750. A directory that was already
    // there keeps its mode.
    chmod(path.c_str(), static_cast<mode_t>(mode));   // not narrowed by the umask
    return true;
  }
  int err = errno;
  if (err == EEXIST && StoreIsDirectory(path)) return true;
  // EEXIST here means that something other than a directory holds the name, which ENOTDIR tells
  // more plainly.
  why = ErrText(err == EEXIST ? ENOTDIR : err);
  return false;
}

bool StoreRename(const std::string& from, const std::string& to, std::string& why) {
  if (rename(from.c_str(), to.c_str()) == 0) {
    DosSyncDirectory(DosDirectoryOf(to));
    return true;
  }
  why = ErrText(errno);
  return false;
}

bool StoreRemoveTree(const std::string& path) {
  struct stat st;
  // lstat does not follow a symbolic link, so the link itself is removed and its target stays. A
  // path already missing counts as removed.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    // Results of the inner calls are not looked at: an entry that stays makes the rmdir below
    // fail, and so the whole call returns false.
    for (const std::string& name : DosListDirectory(path)) StoreRemoveTree(path + "/" + name);
    return rmdir(path.c_str()) == 0;
  }
  return unlink(path.c_str()) == 0;
}

bool StoreReadFile(const std::string& path, std::string& out, std::string& why) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = ErrText(errno);
    return false;
  }
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // On a read error `out` still holds what was read so far, so callers must go by the return
      // value.
      why = ErrText(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool StoreCreateNew(const std::string& path, const std::string& data, int mode, std::string& why, bool* exists) {
  if (exists) *exists = false;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) {
    // Tells a taken name from other failures, so that a caller can try another name.
    if (exists) *exists = errno == EEXIST;
    why = ErrText(errno);
    return false;
  }
  int err = 0;
  bool ok = FillAndClose(fd, data, err);
  if (!ok) {
    why = ErrText(err);
    // O_EXCL made sure this call created the file, so removing it cannot hit someone else's.
    unlink(path.c_str());
  }
  return ok;
}

bool StoreIsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string StoreCurrentDirectoryName() {
  std::string cwd = StoreCurrentDirectory();
  if (cwd.empty()) return "";
  while (cwd.size() > 1 && cwd.back() == '/') cwd.pop_back();
  size_t slash = cwd.rfind('/');
  // "/bbs/node1" gives "node1"; the root directory "/" gives an empty name.
  return slash == std::string::npos ? cwd : cwd.substr(slash + 1);
}

std::string StoreCurrentDirectory() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string StoreMakeTempDirectory(const std::string& prefix, std::string& why) {
  std::string tmpl = prefix + "XXXXXX";
  // mkdtemp writes the chosen letters over the X's, so it needs a writable buffer with a closing
  // zero.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    why = ErrText(errno);
    return "";
  }
  return buf.data();
}
