// Run-time errors with DOS error numbers and the lines that say why a program ends.
#include "platform/runerror.h"

#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exit.h"
#include "platform/link.h"
#include "platform/linkfd.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"
#include "platform/writeall.h"

namespace {

// One line to syslog, as the text stands.
void SyslogText(const std::string& text) {
  static bool opened = false;
  if (!opened) {
    openlog("orvel", LOG_PID, LOG_USER);
    opened = true;
  }
  syslog(LOG_ERR, "%s", text.c_str());
}

}  // namespace

void (*gRunTimeErrorScreen)() = nullptr;
void (*gLocalEndLineLog)(const std::string& cp437) = nullptr;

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

bool StdinIsSysopShellJob() {
  // A job-control shell gives each job a process group of its own; a BBS
  // starts the door in a new session whose group is the session's.
  if (!isatty(0)) return false;
  pid_t group = getpgrp();
  return tcgetpgrp(0) == group && getsid(0) != group;
}

bool StderrIsCallerLink() {
  // Decided when the link was opened: a hang-up moves the link's descriptors
  // to /dev/null, and descriptor 2 may still be the caller's pty.
  if (LinkIsOpen()) return LinkSharesStderr();
  // Before the link is opened, standard input and output are still the
  // caller's unless they are the sysop's own terminal.
  bool local = (gTerm.present && FdsSameFile(2, gTerm.outFd)) || StdinIsSysopShellJob();
  return !local && (FdsSameFile(2, 0) || FdsSameFile(2, 1));
}

void LocalEndLine(const std::string& cp437) {
  if (StderrIsCallerLink()) {
    if (gLocalEndLineLog) gLocalEndLineLog(cp437);
    SyslogText(Cp437ToLocaleText(cp437));
    return;
  }
  if (gTerm.present) {
    TermKeepAfterEnd(cp437);
    if (FdsSameFile(2, gTerm.outFd)) return;   // it shows there after the restore
  }
  WriteAll(2, Cp437ToLocaleText(cp437) + "\n");
}

void StderrLine(const std::string& text) {
  if (StderrIsCallerLink()) return;
  if (gTerm.present && FdsSameFile(2, gTerm.outFd)) return;  // already on the local screen
  WriteAll(2, text + "\n");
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
  bool ownScreen = gRunTimeErrorScreen != nullptr;
  bool toStderr = ownScreen || !StderrIsCallerLink();
  if (!toStderr) SyslogText(msg);
  if (gTerm.present) {
    TermKeepAfterEnd(msg, false);   // readable on the normal screen after the restore
    if (ownScreen || FdsSameFile(2, gTerm.outFd)) toStderr = false;
  }
  RunExitHooks();   // the link's flush first
  // After the hooks the sysop's terminal is back in normal mode, so the text
  // also reads well there.
  if (toStderr) WriteAll(2, msg + "\n");
  _exit(dosNumber);
}

void RunTimeErrorErrno(const std::string& op, const std::string& name, bool writing, int err) {
  RunTimeError(DosErrorNumber(err, writing), op, name, err);
}
