// Message upload. A caller sends a prepared file through one of the configured
// protocol drivers; the driver receives it as up.txt in the program directory,
// whose first 14 lines become the new message (ANSI files only). An exclusive
// lock on up.lck keeps two nodes from receiving, reading or deleting each
// other's up.txt: it is held from before the driver runs until up.txt is gone.
#include "door/upload.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/log.h"
#include "door/doorapp.h"
#include "door/msgfiles.h"
#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "doorkit/external.h"
#include "doorkit/fossil.h"
#include "doorkit/keys.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/filelock.h"
#include "platform/paths.h"
#include "platform/scratchfile.h"
#include "platform/searchpath.h"
#include "platform/text.h"
#include "platform/uploadlock.h"

namespace {

constexpr size_t kCommandMax = 255;
constexpr int kProtocolSlots = 10;
constexpr uint8_t kEsc = 27;
constexpr int kLockRetryMs = 250;
constexpr int kUploadWaitLockWaits = 4;   // the wait for another node's upload, in lock waits (2 minutes)
const std::string kCrLf = "\r\n";
std::string gUploadHow = "uploaded";   // how the history names this upload

// What the caller is told when an upload goes wrong (the log has the reason).
constexpr const char* kCannotUpload = "Uploads are not possible at the moment, the sysop has been told.";
constexpr const char* kUploadBusy = "Another node is still uploading; please try again later.";
constexpr const char* kNothingReceived = "Nothing was received, the message stays as it was.";
constexpr const char* kCannotRead = "The upload could not be read, the message stays as it was.";
constexpr const char* kCannotOpenLocal = "That file cannot be opened, the message stays as it was.";
// A driver's standard error in the log: each line prefixed, a bounded number.
constexpr const char* kDriverSays = "  driver: ";
constexpr size_t kDriverLinesMax = 20, kDriverLineWidth = 200;

const std::string kHelpScreen =
    std::string("\x1B[40m\x1B[2J\x1B[H\x1B[44m ") + kProgramTitle + std::string(9, ' ') +
    "\x1B[37mUpload Function Help" + std::string(10, ' ') + "\x1B[40m" +
    "You can upload messages to the next caller with this function.\r\n"
    "\x1B[0mBut this option is restricted ..\r\n"
    "\r\n"
    "\x1B[1;32mThe ansi/ascii file you upload may not be longer than \x1B[33m14 \x1B[32mlines ,with a max\r\n"
    "width of \x1B[33m80 \x1B[32mcolumns ,else some data will be lost ..\r\n"
    "\r\n"
    "Create with your favourite ANSI Editor an ansi or ascii file with your message.\r\n"
    "\r\n"
    "\r\n"
    "\x1B[36mPlease choose one of the protocols below, or press \x1B[33mESC \x1B[36mto return:\x1B[0m\r\n";

// Characters the shell takes literally in any position (ASCII only, whatever the locale).
bool SafeShellChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ',' || c == '/' || c == ':' || c == '@' ||
         c == '%' || c == '+' || c == '-';
}

// Copies the command with the placeholders replaced by the given (quoted) values.
std::string Substitute(const std::string& command, const std::string& port, const std::string& speed,
                       const std::string& name) {
  std::string out;
  for (size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (c == '%' && i + 1 < command.size()) {
      char p = static_cast<char>(UpperChar(static_cast<uint8_t>(command[i + 1])));
      const std::string* value = p == 'P' ? &port : p == 'B' ? &speed : p == 'U' ? &name : nullptr;
      if (value) {
        out += *value;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Removes the first occurrence of `what`, if any.
void EraseFirst(std::string& s, const std::string& what) {
  size_t at = s.find(what);
  if (at != std::string::npos) s.erase(at, what.size());
}

void EraseAll(std::string& s, char c) { std::erase(s, c); }

bool SlotOffered(int i) {
  return !gConfig.ProtocolName[i].IsEmpty() && !gConfig.ProtocolKey[i].IsEmpty() &&
         !gConfig.ProtocolCommand[i].IsEmpty();
}

// Waits until no other node holds the upload lock; the caller's carrier and
// time are watched meanwhile. Busy when another node kept it for the whole
// wait (a transfer takes longer than a tosser run, so four lock waits);
// unavailable, with errno, when the lock file cannot be had at all: two nodes
// could then share up.txt, so nothing is received.
UploadLockResult AcquireUploadLock(UploadLock& lock) {
  std::string path = ProgramDirectory() + kUploadLockName;
  int64_t until = MonotonicMs() + kUploadWaitLockWaits * SharedLockWaitLimitMs();
  UploadLockResult r;
  while ((r = UploadLockTry(lock, path)) == kUploadLockBusy && MonotonicMs() < until) {
    RemoteKeyAvailable();   // a full carrier check; what the caller sends now is the driver's
    CheckTimeLimit();
    DelayMs(kLockRetryMs);
  }
  return r;
}

std::string ErrorText(int err) { return err ? std::strerror(err) : "unknown error"; }

// An upload that went wrong: the reason in the log, one line to the caller.
void UploadFailed(const std::string& reason, const char* callerLine) {
  WriteLog("! Upload failed: " + reason);
  WriteLine("");
  SetColor(12, 0);
  WriteLine(callerLine);
}

// The driver's standard error, line by line, printable characters only.
void LogDriverErrors(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  size_t more = 0;
  auto take = [&] {
    size_t b = line.find_first_not_of(' ');
    if (b != std::string::npos) {
      if (lines.size() < kDriverLinesMax) lines.push_back(line.substr(b, kDriverLineWidth));
      else ++more;
    }
    line.clear();
  };
  for (unsigned char c : text) {
    if (c == '\n' || c == '\r') take();
    else if (c == '\t') line += ' ';
    else if (c >= 0x20 && c < 0x7F) line += static_cast<char>(c);
  }
  take();
  for (const std::string& l : lines) WriteLog(kDriverSays + l);
  if (more) WriteLog(kDriverSays + std::string("(") + std::to_string(more) + " more lines)");
}

// 0 when the file opens for reading, else why not.
int OpenError(const std::string& path) {
  DosFile f;
  errno = 0;
  if (!DosOpenRead(f, path)) return errno ? errno : EISDIR;
  DosClose(f);
  return 0;
}

// Runs a protocol driver with the program directory first on PATH, where
// the receive wrappers of the default protocols live. Returns its exit
// status; on a headless node what it wrote to standard error goes to the log.
int RunDriver(const std::string& commandLine) {
  std::string dir = ProgramDirectory();
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  SearchPathSave save;
  SearchPathPrepend(save, dir);
  std::string errText;
  int rc = RunProtocolDriver(commandLine, &errText);
  SearchPathRestore(save);
  LogDriverErrors(errText);
  return rc;
}

// The remote part: protocol menu and driver run. False when the caller left
// with ESC or nothing could be received. `uploadFile` is the file to read
// afterwards, `driverStatus` the driver's exit status.
bool ReceiveFromCaller(std::string& uploadFile, UploadLock& lock, int& driverStatus) {
  WriteStr("\n\r");
  std::string accepted(1, static_cast<char>(kEsc));
  for (int i = 0; i < kProtocolSlots; ++i) {
    if (!SlotOffered(i)) continue;
    accepted += gConfig.ProtocolKey[i].Text();
    SetColor(3, 0);
    WriteStr("[");
    SetColor(14, 0);
    WriteStr(gConfig.ProtocolKey[i].Text());
    SetColor(3, 0);
    WriteStr("] ");
    SetColor(15, 0);
    WriteLine(gConfig.ProtocolName[i].Text());
  }
  uint8_t key = 0;
  for (;;) {
    if (!KeyAvailable()) {
      WaitForKeyEvent(1000);
      continue;
    }
    key = UpperChar(GetKey());
    if (key != 0 && accepted.find(static_cast<char>(key)) != std::string::npos) break;
  }
  if (key == kEsc) return false;

  uploadFile = ProgramDirectory() + kUploadFileName;
  // The driver creates up.txt (and its wrapper a work directory) here.
  if (int err = DirectoryWriteError(ProgramDirectory())) {
    UploadFailed("cannot create files in " + ProgramDirectory() + ": " + ErrorText(err), kCannotUpload);
    return false;
  }
  for (int i = 0; i < kProtocolSlots; ++i) {
    std::string slotKey = gConfig.ProtocolKey[i].Text();
    if (slotKey.size() != 1 || static_cast<uint8_t>(slotKey[0]) != key) continue;
    WriteLine("");
    SetColor(3, 0);
    WriteStr("Start Protocol or press several times <");
    SetColor(14, 0);
    WriteStr("CTRL");
    SetColor(3, 0);
    WriteStr("-");
    SetColor(14, 0);
    WriteStr("X");
    SetColor(3, 0);
    WriteStr("> To Abort");
    std::string command = gConfig.ProtocolCommand[i].Text();
    WriteLog("\xFE USER Uploads new with" + command);
    gUploadHow = "uploaded (" + gConfig.ProtocolName[i].Text() + ")";
    UploadLockResult got = AcquireUploadLock(lock);
    if (got == kUploadLockBusy) {
      UploadFailed("another node held " + ProgramDirectory() + kUploadLockName + " for the whole wait", kUploadBusy);
      return false;
    }
    if (got != kUploadLockHeld) {
      int err = errno;
      UploadFailed("cannot lock " + ProgramDirectory() + kUploadLockName + ": " + ErrorText(err), kCannotUpload);
      return false;
    }
    // Whatever is there now is a leftover of an earlier run: only what this
    // driver leaves counts.
    DosDelete(uploadFile);
    driverStatus = RunDriver(ExpandCommand(command) + " " + QuoteForShell(uploadFile));
    break;
  }
  return true;
}

// Why the received file cannot be used, in words for the log ("" when it can).
std::string ReceivedFileProblem(const std::string& uploadFile, int driverStatus) {
  std::string driver = driverStatus == 0    ? "the driver ended well"
                       : driverStatus < 0   ? "the driver could not be started"
                                            : "the driver ended with exit status " + std::to_string(driverStatus);
  int err = OpenError(uploadFile);
  if (err == ENOENT) return driver + " and left no " + uploadFile;
  if (err) return driver + ", " + uploadFile + " cannot be read: " + ErrorText(err);
  return "";
}

// Local mode: the sysop names a file on disk. False on an empty answer.
bool AskLocalFile(std::string& uploadFile) {
  SetColor(15, 0);
  WriteLine("");
  WriteLine("    Local Upload");
  SetColor(11, 0);
  WriteLog("\xFE Sysop  Uploads new Ansi in local-mode");
  gUploadHow = "uploaded (local file)";
  WriteStr("Enter path for inputfile :");
  uploadFile.clear();
  InputText(uploadFile, 255);
  return !uploadFile.empty();
}

}  // namespace

std::string QuoteForShell(const std::string& word) {
  bool safe = true;
  for (unsigned char c : word) safe = safe && SafeShellChar(c);
  if (safe) return word;
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string ExpandCommand(const std::string& command) {
  std::string port = QuoteForShell(std::to_string(gDrop.ComPort));
  std::string speed = QuoteForShell(std::to_string(gDoor.Baud));
  std::string name = gDrop.UserFullName;
  for (char& c : name)
    if (c == ' ') c = '_';
  // Too long: the caller's name gives way, never the sysop's text or a quote.
  std::string out = Substitute(command, port, speed, QuoteForShell(name));
  while (out.size() > kCommandMax && !name.empty()) {
    name.pop_back();
    out = Substitute(command, port, speed, QuoteForShell(name));
  }
  if (out.size() > kCommandMax) out.resize(kCommandMax);
  if (out.empty()) out = "Protocol not Available";
  return out;
}

std::string FilterUploadedLine(const std::string& line) {
  std::string s = line;
  EraseFirst(s, "\x0C");
  EraseAll(s, '\x01');
  EraseFirst(s, "\x1B[255D");
  EraseFirst(s, "\x1B[2J");
  EraseAll(s, '\x18');
  EraseAll(s, '\x17');
  return s;
}

void WriteUploadedFiles() {
  std::vector<SlotMessage> msgs;
  for (int i = 0; i < kSlotCount; ++i) {
    std::string name = gConfig.OutputFile[i].Text();
    if (name.empty()) continue;
    std::string out;
    std::string header = gConfig.HeaderFile.Text();
    if (gConfig.OwnHeader && !header.empty()) {
      ReadSnippet(header + ".ANS");
      out += gSnippet[0] + kCrLf + gSnippet[1] + kCrLf + gSnippet[2] + kCrLf + gSnippet[3] + "\r";
    } else {
      out += BuiltInAnsiHeader();
    }
    out += "\x1B[1;33;40m" + gDoor.UserName + " Said:\x1B[0m" + kCrLf;
    for (const std::string& line : gMessageLines) out += FilterUploadedLine(line) + kCrLf;
    std::string footer = gConfig.FooterFile.Text();
    if (gConfig.OwnFooter && !footer.empty()) {
      ReadSnippet(footer + ".ANS");
      out += std::string("\x1B[255D\x1B[0;1;36m") + kCreatedWith + "\x1B[34m" + kProgramTitle + kCrLf;
      for (int k = 0; k < 3; ++k) out += gSnippet[k] + kCrLf;
    } else {
      out += BuiltInAnsiFooter();
    }
    if (gConfig.OutputEnterPrompt[i]) out += '\x01';
    SlotMessage m;
    m.slot = i + 1;
    m.base = name;
    m.ans = out;
    m.writeAsc = false;   // an upload replaces the ANSI files only
    msgs.push_back(m);
  }
  if (!SaveSlotMessages(msgs, CallerAuthor(gUploadHow))) return;
  for (size_t i = 0; i < msgs.size(); ++i) WriteLog("\xFE New Uploaded message saved (ansi)");
}

void UploadMessage() {
  ClearScreen();
  WriteAnsi(kHelpScreen);

  std::string uploadFile;
  bool deleteAfterReading = false;
  UploadLock lock;
  int driverStatus = 0;
  if (gDoor.Baud != 0) {
    if (!ReceiveFromCaller(uploadFile, lock, driverStatus)) {
      UploadLockRelease(lock);
      return;
    }
    deleteAfterReading = true;
    std::string problem = ReceivedFileProblem(uploadFile, driverStatus);
    if (!problem.empty()) {
      UploadLockRelease(lock);
      UploadFailed(problem, OpenError(uploadFile) == ENOENT ? kNothingReceived : kCannotRead);
      return;
    }
    // A complete file counts whatever the status; the sysop still hears of it.
    if (driverStatus != 0) WriteLog("! Upload driver ended with exit status " + std::to_string(driverStatus) + ", its file is used");
  } else if (!AskLocalFile(uploadFile)) {
    return;
  } else if (int err = OpenError(uploadFile)) {
    UploadFailed("cannot read " + uploadFile + ": " + ErrorText(err), kCannotOpenLocal);
    return;
  }

  std::vector<std::string> lines;
  bool opened = ReadTextLines(uploadFile, kMessageLines, lines);
  if (opened && deleteAfterReading && !DosDelete(uploadFile) && errno != ENOENT)
    WriteLog("! Upload: cannot delete " + uploadFile + ": " + ErrorText(errno));
  UploadLockRelease(lock);
  if (!opened) {
    UploadFailed("cannot read " + uploadFile, kCannotRead);
    return;
  }
  for (size_t i = 0; i < static_cast<size_t>(kMessageLines); ++i)
    gMessageLines[i] = i < lines.size() ? lines[i] : std::string();
  WriteUploadedFiles();
}
