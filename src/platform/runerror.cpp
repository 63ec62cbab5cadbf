// Run-time errors with DOS error numbers, exit hooks and the one way out.
#include "platform/runerror.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"

namespace {

std::vector<void (*)()> gExitHooks;

bool SameFile(int a, int b) {
  struct stat sa, sb;
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

void WriteFdAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = write(fd, s.data() + off, s.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

}  // namespace

void (*gRunTimeErrorScreen)() = nullptr;

int DosErrorNumber(int err, bool writing) {
  switch (err) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return kDosAccessDenied;
    case EBADF: return kDosFileNotOpen;
    case ENOSPC:
    case EDQUOT: return kDosWriteError;
    default: return writing ? kDosWriteError : kDosReadError;
  }
}

bool StderrIsCallerLink() {
  if (LinkIsOpen()) return SameFile(2, LinkOutputFd()) || SameFile(2, LinkInputFd());
  // Before the link is opened, standard input and output are still the
  // caller's unless they are the sysop's own terminal.
  bool local = gTerm.present && SameFile(2, gTerm.outFd);
  return !local && (SameFile(2, 0) || SameFile(2, 1));
}

void StderrLine(const std::string& text) {
  if (StderrIsCallerLink()) return;
  if (gTerm.present && SameFile(2, gTerm.outFd)) return;  // already on the local screen
  WriteFdAll(2, text + "\n");
}

void RunTimeError(int dosNumber, const std::string& op, const std::string& name, int err) {
  std::string msg = "Runtime error " + std::to_string(dosNumber) + ": " + op + " " + name + ": " +
                    std::strerror(err);
  if (gRunTimeErrorScreen) {
    gRunTimeErrorScreen();
  } else {
    if (PcWhereX() != 1) PcWrite("\r\n");
    PcWrite(msg);
    PcWrite("\r\n");
  }
  TermPaint(true);
  // A program with its own screen hook has no caller link at all.
  bool toStderr = gRunTimeErrorScreen || !StderrIsCallerLink();
  LinkFlush();
  RunExitHooks();
  // After the hooks the sysop's terminal is back in normal mode, so the text
  // also reads well there.
  if (toStderr) WriteFdAll(2, msg + "\n");
  _exit(dosNumber);
}

void RunTimeErrorErrno(const std::string& op, const std::string& name, bool writing, int err) {
  RunTimeError(DosErrorNumber(err, writing), op, name, err);
}

void AddExitHook(void (*hook)()) { gExitHooks.push_back(hook); }

void RunExitHooks() {
  // Each hook is taken off before it runs, so a hook that ends the program
  // again cannot run twice.
  while (!gExitHooks.empty()) {
    void (*hook)() = gExitHooks.back();
    gExitHooks.pop_back();
    hook();
  }
}

void ExitProgram(int code) {
  LinkFlush();
  RunExitHooks();
  _exit(code);
}
