// The message files for the next caller: for every named output slot an ANSI
// file and an ASCII file with header, the author's line, the 14 message lines
// and footer. All slots are written as one step (every file to a temporary
// first, renamed only when all were written) and recorded in the history; a
// save that fails changes no slot and keeps the caller's text.
#include "door/msgfiles.h"

#include <string>
#include <vector>

#include "config/config.h"
#include "config/log.h"
#include "door/doorapp.h"
#include "door/fileexists.h"
#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "doorkit/fossil.h"
#include "doorkit/keeptext.h"
#include "platform/dosfile.h"
#include "platform/paths.h"
#include "platform/storefile.h"

// Turns gMessageLines into finished file contents in memory and hands them all to one save.
// CreateMessageFiles builds an ANSI and an ASCII text for each named slot, then SaveSlotMessages
// writes them or, on failure, keeps the raw lines and tells the caller. The upload builds its own
// texts but shares ReadTextLines, ReadSnippet and the save. gMessageLines must be filled before
// either path starts. gSnippet is one shared buffer that each ReadSnippet overwrites, so a header
// has to be copied out before the footer is read.
std::string gSnippet[kSnippetLines];
// These constants have external linkage only because the header declares them extern; a
// namespace-scope const is otherwise private to its source file.
const char* const kMessageCredit = kMenuCredit;   // 21 characters, as on the menu
const char* const kCreatedWith = "This Message was created with :";
const char* const kNotSavedCaller = "Sorry, your message could not be saved; the sysop will find it.";
const char* const kNotSavedLog = "! Message for the next caller not saved: ";
const char* const kHistoryTroubleLog = "! Message history not written: ";
const char* const kSlotDirMissingLog = "! Output slot ";

namespace {

const std::string kCrLf = "\r\n";
constexpr char kCtrlA = 0x01;
constexpr int kNotSavedPauseSeconds = 2;
constexpr char kCtrlZ = 0x1A;

// Corner, 78 dashes, corner: exactly 80 columns. No line end follows, as a full row wraps by
// itself on an 80-column screen.
const std::string kBoxTop = "\xDA" + std::string(78, '\xC4') + "\xBF";
const std::string kBoxBottom = "\xC0" + std::string(78, '\xC4') + "\xD9";

// Callers pass differences such as 74 minus a name's length, which can be negative; cast to size_t
// that would become a huge count, so zero or less gives an empty string.
std::string Blanks(int n) { return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string(); }

// Header and footer choice: the sysop's own file when switched on, named and
// present; ".*" accepts any extension, otherwise that very file must exist.
bool UseOwnFile(bool switchedOn, const std::string& name, const std::string& extension) {
  if (!switchedOn || name.empty()) return false;
  if (extension == ".*") return FileExists(name + extension);
  return DosIsFile(DosResolve(name + extension));
}

}  // namespace

std::string BuiltInAnsiHeader() {
  // The middle row is 2 + 40 (title) + 15 + 21 (credit) + 2 = 80 columns, so a title or credit of
  // another length needs a different blank count.
  return "\x1B[40m\x1B[2J\x1B[H\x1B[0;36;44m" + kBoxTop + "\xB3 \x1B[1;37m" + kProgramTitle + Blanks(15) +
         "\x1B[34m" + kMessageCredit + " \x1B[0;36;44m\xB3" + kBoxBottom;
}

std::string BuiltInAnsiFooter() {
  // The prompt takes 27 columns, and with 51 blanks and two borders the row again makes 80.
  return "\x1B[0;36;44m" + kBoxTop + "\x1B[40m" + "\x1B[0;36;44m\xB3" + Blanks(51) +
         "\x1B[0;1;44mPress[\x1B[0;1;33;44mENTER\x1B[0;1;44m] to continue   \x1B[40m\x1B[0;36;44m\xB3" +
         "\xC0" + std::string(78, '\xC4') + "\x1B[40m\x1B[0;36;44m\xD9\x1B[0m";
}

namespace {

std::string BuiltInAsciiHeader() {
  return kBoxTop + "\xB3 " + kProgramTitle + Blanks(15) + kMessageCredit + " \xB3" + kBoxBottom;
}

std::string BuiltInAsciiFooter() {
  return kBoxTop + "\xB3" + Blanks(45) + "Press [ENTER] To Continue" + Blanks(8) + "\xB3" + kBoxBottom;
}

}  // namespace

bool ReadTextLines(const std::string& path, size_t maxLines, std::vector<std::string>& lines) {
  lines.clear();
  DosFile f;
  if (!DosOpenRead(f, path)) return false;
  std::string line;
  bool inLine = false;        // something (even an empty line's end) is pending
  bool lastWasCr = false;
  // With a limit of 0 nothing is read, but the result still tells whether the file opened.
  bool done = maxLines == 0;
  char buf[4096];
  while (!done) {
    size_t n = DosRead(f, buf, sizeof buf);
    if (n == 0) break;
    for (size_t i = 0; i < n && !done; ++i) {
      char c = buf[i];
      if (c == kCtrlZ) { done = true; break; }
      // lastWasCr outlives the buffer, so a CR LF split between two reads still counts once. It is
      // cleared here, so CR LF LF gives a line and then an empty one.
      if (c == '\n' && lastWasCr) { lastWasCr = false; continue; }   // the LF of CR LF
      lastWasCr = c == '\r';
      if (c == '\r' || c == '\n') {
        lines.push_back(line);
        line.clear();
        inLine = false;
        done = lines.size() >= maxLines;
        continue;
      }
      inLine = true;
      // Characters past the limit are dropped but still consumed, so the rest of a long line never
      // turns up as a line of its own.
      if (line.size() < kTextLineMax) line += c;
    }
  }
  // A last line without a line end still counts: "a", CR LF, "b" gives two lines, while "a", CR LF
  // gives one.
  if (inLine && lines.size() < maxLines) lines.push_back(line);
  DosClose(f);
  return true;
}

void ReadSnippet(const std::string& fileName) {
  std::vector<std::string> lines;
  // The result can be ignored: ReadTextLines empties the list before opening, so a failure blanks
  // all four buffers and no earlier file's text remains.
  ReadTextLines(fileName, kSnippetLines, lines);
  for (int i = 0; i < kSnippetLines; ++i)
    gSnippet[i] = static_cast<size_t>(i) < lines.size() ? lines[static_cast<size_t>(i)] : std::string();
}

std::string BuildAnsiMessage(bool enterPrompt) {
  std::string out;
  std::string header = gConfig.HeaderFile.Text();
  if (UseOwnFile(gConfig.OwnHeader, header, ".*")) {
    ReadSnippet(header + ".ANS");
    out += gSnippet[0] + kCrLf;
    // Blank lines after the first are left out, so a short header takes fewer rows.
    for (int i = 1; i < kSnippetLines; ++i)
      if (!gSnippet[i].empty()) out += gSnippet[i] + kCrLf;
  } else {
    out += BuiltInAnsiHeader();
  }

  const std::string& name = gDoor.UserName;
  // " Said:" is 6 columns, so an 8-character name gets 66 blanks to reach 80.
  out += ColorCode(14, 0) + name + " Said:" + Blanks(74 - static_cast<int>(name.size()));
  // ColorCode gives nothing for colours outside the tables (ORVELCFG stores up to 99).
  const std::string textColour = ColorCode(gConfig.TextForeground, gConfig.TextBackground);
  // Padding to 80 fills the row with the text colour and wraps to the next without CR LF. The
  // length is counted in bytes, and a line of 80 or more gets no blanks.
  for (const std::string& line : gMessageLines)
    out += textColour + line + Blanks(80 - static_cast<int>(line.size()));

  std::string footer = gConfig.FooterFile.Text();
  if (UseOwnFile(gConfig.OwnFooter, footer, ".ANS")) {
    ReadSnippet(footer + ".ANS");
    // The cursor moves 255 columns left, which stops at the margin, so the credit starts in column
    // 1.
    out += std::string("\x1B[255D\x1B[0;1;36m") + kCreatedWith + "\x1B[34m" + kProgramTitle + kCrLf;
    for (int i = 0; i < 3; ++i) out += gSnippet[i] + kCrLf;
  } else {
    out += BuiltInAnsiFooter();
  }
  if (enterPrompt) out += kCtrlA;
  return out;
}

std::string BuildAsciiMessage(bool enterPrompt) {
  std::string out;
  std::string header = gConfig.HeaderFile.Text();
  if (UseOwnFile(gConfig.OwnHeader, header, ".ASC")) {
    ReadSnippet(header + ".ASC");
    for (int i = 0; i < 3; ++i) out += gSnippet[i] + kCrLf;
  } else {
    out += BuiltInAsciiHeader();
  }

  out += gDoor.UserName + "  Said:" + kCrLf;
  // Unlike the ANSI text, lines are not padded here, so each needs its own CR LF.
  for (const std::string& line : gMessageLines) out += line + kCrLf;

  std::string footer = gConfig.FooterFile.Text();
  if (UseOwnFile(gConfig.OwnFooter, footer, ".ASC")) {
    ReadSnippet(footer + ".ASC");
    out += std::string(kCreatedWith) + kProgramTitle + kCrLf;
    for (int i = 0; i < 3; ++i) out += gSnippet[i] + kCrLf;
  } else {
    out += BuiltInAsciiFooter();
    if (enterPrompt) out += kCtrlA;
  }
  return out;
}

namespace {

// While another node writes the slots: the caller's carrier and time still count.
void WatchCallWhileWaiting() {
  // Called for its carrier check; the result is not needed.
  RemoteKeyAvailable();
  CheckTimeLimit();
}

// A slot number of 0 or less means the failure belongs to no particular slot.
std::string SlotLabel(int slot) { return slot > 0 ? "slot " + std::to_string(slot) : "a slot"; }

// The 14 lines as the kept text holds them.
std::string MessageText() {
  std::string text;
  for (const std::string& line : gMessageLines) text += line + kCrLf;
  return text;
}

}  // namespace

std::string FirstTypedLine() {
  for (const std::string& line : gMessageLines) {
    // Colour codes are stripped before the test, so a line holding only colours and blanks is
    // passed over.
    std::string plain = PlainText(line);
    if (plain.find_first_not_of(' ') != std::string::npos) return plain;
  }
  return "";
}

HistoryEntry CallerAuthor(const std::string& how) {
  HistoryEntry e;
  e.node = StoreCurrentDirectoryName();
  e.caller = gDoor.UserName;
  e.location = gDrop.UserLocation;
  e.how = how;
  e.firstLine = FirstTypedLine();
  return e;
}

bool SaveSlotMessages(std::vector<SlotMessage>& msgs, const HistoryEntry& author) {
  SlotWriteResult r = WriteMessageSlots(msgs, author, WatchCallWhileWaiting);
  // Logged before the result is looked at: history trouble is reported even when the message was
  // saved, and does not make the save fail.
  if (!r.historyTrouble.empty()) WriteLog(std::string(kHistoryTroubleLog) + r.historyTrouble);
  if (r.saved) return true;
  std::string why;
  // Must come before the log line, which names either the kept file or the reason it could not be
  // kept. Only the message lines are kept, without header or footer.
  std::string kept = KeepText(kKindNextCaller, MessageText(), why);
  WriteLog(std::string(kNotSavedLog) + SlotLabel(r.failedSlot) + " (" + r.failedFile + "): " + r.why +
           (kept.empty() ? "; the text could not be kept: " + why : "; text kept in " + kept));
  WriteLine("");
  SetColor(12, 0);
  WriteLine(kNotSavedCaller);
  WaitSeconds(kNotSavedPauseSeconds);   // time to read it before the menu clears the screen
  return false;
}

void CreateMessageFiles() {
  std::vector<SlotMessage> msgs;
  for (int i = 0; i < kSlotCount; ++i) {
    std::string name = gConfig.OutputFile[i].Text();
    if (name.empty()) continue;
    bool enterPrompt = gConfig.OutputEnterPrompt[i] != 0;
    SlotMessage m;
    // Slots are numbered from 1 for log and history, so OutputFile[2] is slot 3.
    m.slot = i + 1;
    m.base = name;
    m.ans = BuildAnsiMessage(enterPrompt);
    m.asc = BuildAsciiMessage(enterPrompt);
    msgs.push_back(m);
  }
  if (!SaveSlotMessages(msgs, CallerAuthor(kHowTyped))) return;
  // Reached only after a successful save; three named slots give six log lines.
  for (size_t i = 0; i < msgs.size(); ++i) {
    WriteLog("  ANSI File Created");
    WriteLog("  ASCII File Created");
  }
}

void LogMissingSlotDirectories() {
  for (int i = 0; i < kSlotCount; ++i) {
    std::string name = gConfig.OutputFile[i].Text();
    if (name.empty()) continue;
    std::string dir = DosDirectoryOf(name);
    // Only reports: the slot stays configured and the start-up goes on.
    if (!DirectoryExists(dir))
      WriteLog(std::string(kSlotDirMissingLog) + std::to_string(i + 1) + " (" + name + "): directory " + dir +
               " does not exist");
  }
}
