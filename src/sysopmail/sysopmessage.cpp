// The sysop message flow: header screen (sender, recipient, subject), the
// 70-line editor with its ruler and line numbers, Save/Abort, MSGTXT.TMP, and
// the hand-over to the posting step.
#include "sysopmail/sysopmessage.h"

#include "doorkit/console.h"
#include "doorkit/keys.h"
#include "platform/dosfile.h"
#include "platform/filelock.h"
#include "sysopmail/posting.h"

SysopKludges gSysopKludges;

namespace {
constexpr uint8_t kCyan = 3, kLightRed = 12, kYellow = 14, kWhite = 15;
constexpr uint8_t kEsc = 27;
constexpr int kHeaderFieldWidth = 40;
// Shown when the message base stayed locked: the text is kept for the sysop.
constexpr const char* kBaseBusyLine = "The message base is busy; your message will reach the sysop later.";
constexpr int kBaseBusyPauseSeconds = 2;
constexpr const char* kPidText = "ORVEL 3.2 Linux";
constexpr const char* kTearLine = " ORVEL v3.2   ";   // the program tag

// The texts prepared at start-up: "From To" when a From address is set.
void PrepareKludges(const std::string& fromAddress, const std::string& toAddress, uint8_t msgBaseType) {
  gSysopKludges.Intl = fromAddress.empty() ? "" : fromAddress + " " + toAddress;
  gSysopKludges.MsgId = fromAddress;
  gSysopKludges.Pid = kPidText;
  gSysopKludges.TearLine = kTearLine;
  if (msgBaseType == 3) {
    gSysopKludges.Intl = toAddress + " " + fromAddress;
    gSysopKludges.MsgId = fromAddress;
  }
}

// Asks for a header value at column 9 of its row, at most 40 characters.
void AskHeaderValue(int row, std::string& value) {
  GotoXY(9, row);
  SetColor(kWhite, 0);
  InputLine(value, kHeaderFieldWidth);
}

// The three header rows; a known name is shown and kept, an empty one asked for.
void HeaderScreen(std::string& sender, std::string& recipient, std::string& subject) {
  GotoXY(1, 1);
  SetColor(kCyan, 0);
  WriteStr("From   :");
  SetColor(kWhite, 0);
  WriteStr(sender);
  if (sender.empty()) AskHeaderValue(1, sender);
  SetColor(kCyan, 0);
  GotoXY(1, 2);
  WriteStr("To     :");
  SetColor(kWhite, 0);
  WriteStr(recipient);
  if (recipient.empty()) AskHeaderValue(2, recipient);
  GotoXY(1, 3);
  SetColor(kCyan, 0);
  WriteStr("Subject:");
  AskHeaderValue(3, subject);
}

// A MSGTXT.TMP already there was left by a flow that never reached its
// posting (the door ended in between): it is an earlier caller's text. It is
// kept aside, so that neither this caller's Abort posts it under his name nor
// his Save overwrites it.
void KeepLeftoverText() {
  std::string path = DosResolve(SharedFullPath(kSysopTextFile));
  if (DosIsFile(path)) KeepUnpostedText(path);
}

void WriteSaveChoice() {
  WriteLine("");
  SetColor(kCyan, 0);
  WriteStr("[");
  SetColor(kYellow, 0);
  WriteStr("S");
  SetColor(kCyan, 0);
  WriteStr("] Save Message");
  SetColor(kCyan, 0);
  WriteStr("         [");
  SetColor(kYellow, 0);
  WriteStr("A");
  SetColor(kCyan, 0);
  WriteStr("] Abort Message");
}

// Reads one numbered line; returns the key that ended it.
uint8_t EditLine(int n, std::string& line) {
  SetColor(kCyan, 0);
  WriteStr(IntToStr(n));
  GotoXY(3, WhereY());
  WriteStr(":");
  SetColor(kWhite, 0);
  uint8_t key = InputLine(line, kSysopLineWidth);
  WriteLine("");
  return key;
}
}  // namespace

std::string SysopMessageFileText(const SysopKludges& k, const std::string* lines, int count,
                                 const std::string& originLine) {
  std::string out;
  if (!k.Intl.empty()) out += "\x01" "INTL " + k.Intl + "\r";
  if (!k.MsgId.empty()) out += "\x01" "MSGID " + k.MsgId + "\r\n";
  if (!k.Pid.empty()) out += "\x01" "PID " + k.Pid + "\r";
  for (int i = 0; i < count; ++i) out += lines[i] + "\r\n";
  if (!originLine.empty()) {
    out += "--- " + k.TearLine + "\r\n";
    out += " * Origin: " + originLine + "\r\n";
  }
  return out;
}

void EditSysopMessage(const std::string& originLine) {
  SetColor(kLightRed, 0);
  GotoXY(12, 1);
  WriteLine(" Edit text ,max 70 Lines , Word-Wrap enabled");
  GotoXY(12, 2);
  WriteLine("        Press ESCape to save message");
  SetColor(kYellow, 0);
  GotoXY(3, 3);
  WriteLine("(" + std::string(kSysopLineWidth, '-') + ")");

  std::string lines[kSysopMessageLines];
  GotoXY(1, 4);
  SetColor(kWhite, 0);
  int n = 1;
  for (;;) {
    uint8_t key = EditLine(n, lines[n - 1]);
    if (key == kEsc || n == kSysopMessageLines) break;
    ++n;
  }

  WriteSaveChoice();
  uint8_t choice = WaitForKeyIn(MakeKeySet("SA"));
  if (choice != 'S') return;
  DosWriteFileAtomic("MSGTXT.TMP", SysopMessageFileText(gSysopKludges, lines, n, originLine));
}

void SendMessageToSysop(const std::string& userName, const std::string& sysopName,
                        const std::string& msgBasePath, const std::string& originLine,
                        const std::string& fromAddress, const std::string& toAddress,
                        uint8_t msgBaseType, uint8_t msgBaseArea) {
  PrepareKludges(fromAddress, toAddress, msgBaseType);
  KeepLeftoverText();
  ClearScreen();
  std::string sender = userName, recipient = sysopName, subject;
  HeaderScreen(sender, recipient, subject);
  ClearScreen();
  if (subject.empty()) return;
  EditSysopMessage(originLine);
  bool locked = false;
  PostSysopMessage(kSysopTextFile, sender, recipient, subject, msgBaseType, msgBaseArea, msgBasePath,
                   fromAddress, toAddress, &locked);
  if (locked) {
    WriteLine(kBaseBusyLine);
    WaitSeconds(kBaseBusyPauseSeconds);
  }
}
