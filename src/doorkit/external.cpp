// The sysop's shell, protocol drivers as child programs, multitasker support.
#include "doorkit/external.h"

#include <thread>

#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "platform/child.h"
#include "platform/consolesocket.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/scratchfile.h"
#include "platform/terminal.h"

uint16_t MultitaskerType = 0;
uint16_t MultitaskerVersion = 0;

namespace {
constexpr const char* kJumping = "Sysop is jumping to DOS, please wait...";
constexpr const char* kReturned = "Sysop has returned, thank you for waiting.";
constexpr uint8_t kWhite = 15, kLightGrey = 7;
constexpr size_t kDriverErrMax = 8192;   // a driver's complaints kept for the log
}  // namespace

void ShellToDos() {
  SetColor(kWhite, 0);
  WriteLine("");
  int row = WhereY();
  WriteLine(kJumping);
  PcTextAttr(kLightGrey);
  PcClrScr();
  FlushOutput();
  // The shell gets the sysop's terminal on all three descriptors.
  int fd = gTerm.present ? gTerm.outFd : -1;
  int in = gTerm.present ? gTerm.inFd : -1;
  // Headless with a console viewer attached: the shell runs in its terminal.
  if (!ConsoleRunShell()) RunInterpreter(in, fd, fd);
  GotoXY(1, row);
  SetColor(kWhite, 0);
  WriteLine(kReturned);
}

int RunProtocolDriver(const std::string& commandLine, std::string* errText) {
  FlushOutput();
  bool linked = LinkIsOpen();
  if (linked) LinkHandOver();
  // The caller's link stays out of standard error: the sysop's terminal, a
  // scratch file the caller reads afterwards, or nothing.
  int scratch = !gTerm.present && errText ? ScratchFileOpen() : -1;
  int errFd = gTerm.present ? gTerm.outFd : scratch;
  int rc = RunCommandLine(commandLine, linked ? LinkInputFd() : -1, linked ? LinkOutputFd() : -1, errFd);
  if (linked) LinkTakeBack();
  if (errText) *errText = ScratchFileTake(scratch, kDriverErrMax);
  return rc;
}

void DetectMultitasker() {
  MultitaskerType = 0;
  MultitaskerVersion = 0;
}

void ReleaseTimeSlice() {
  if (MultitaskerType > 0) std::this_thread::yield();
}
