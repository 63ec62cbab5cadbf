// The message files for the next caller: for every named output slot an ANSI
// file and an ASCII file with header, the author's line, the 14 message lines
// and footer. Each file is written whole to a temporary file and renamed over
// the old one, so a full disk or a crash never leaves half a message.
#include "door/msgfiles.h"

#include <string>
#include <vector>

#include "config/config.h"
#include "config/log.h"
#include "door/doorapp.h"
#include "door/menu.h"
#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "platform/dosfile.h"

std::string gSnippet[kSnippetLines];
const char* const kMessageCredit = kMenuCredit;   // 21 characters, as on the menu
const char* const kCreatedWith = "This Message was created with :";

namespace {

const std::string kCrLf = "\r\n";
constexpr char kCtrlA = 0x01;
constexpr char kCtrlZ = 0x1A;

const std::string kBoxTop = "\xDA" + std::string(78, '\xC4') + "\xBF";
const std::string kBoxBottom = "\xC0" + std::string(78, '\xC4') + "\xD9";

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
  return "\x1B[40m\x1B[2J\x1B[H\x1B[0;36;44m" + kBoxTop + "\xB3 \x1B[1;37m" + kProgramTitle + Blanks(15) +
         "\x1B[34m" + kMessageCredit + " \x1B[0;36;44m\xB3" + kBoxBottom;
}

std::string BuiltInAnsiFooter() {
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
  bool done = maxLines == 0;
  char buf[4096];
  while (!done) {
    size_t n = DosRead(f, buf, sizeof buf);
    if (n == 0) break;
    for (size_t i = 0; i < n && !done; ++i) {
      char c = buf[i];
      if (c == kCtrlZ) { done = true; break; }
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
      if (line.size() < kTextLineMax) line += c;
    }
  }
  if (inLine && lines.size() < maxLines) lines.push_back(line);
  DosClose(f);
  return true;
}

void ReadSnippet(const std::string& fileName) {
  std::vector<std::string> lines;
  ReadTextLines(fileName, kSnippetLines, lines);
  for (int i = 0; i < kSnippetLines; ++i)
    gSnippet[i] = static_cast<size_t>(i) < lines.size() ? lines[static_cast<size_t>(i)] : std::string();
}

std::string BuildAnsiMessage(bool enterPrompt) {
  std::string out;
  std::string header = gConfig.HeaderFile.str();
  if (UseOwnFile(gConfig.OwnHeader, header, ".*")) {
    ReadSnippet(header + ".ANS");
    out += gSnippet[0] + kCrLf;
    for (int i = 1; i < kSnippetLines; ++i)
      if (!gSnippet[i].empty()) out += gSnippet[i] + kCrLf;
  } else {
    out += BuiltInAnsiHeader();
  }

  const std::string& name = gDoor.UserName;
  out += ColorCode(14, 0) + name + " Said:" + Blanks(74 - static_cast<int>(name.size()));
  // ColorCode gives nothing for colours outside the tables (ORVELCFG stores up to 99).
  const std::string textColour = ColorCode(gConfig.TextForeground, gConfig.TextBackground);
  for (const std::string& line : gMessageLines)
    out += textColour + line + Blanks(80 - static_cast<int>(line.size()));

  std::string footer = gConfig.FooterFile.str();
  if (UseOwnFile(gConfig.OwnFooter, footer, ".ANS")) {
    ReadSnippet(footer + ".ANS");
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
  std::string header = gConfig.HeaderFile.str();
  if (UseOwnFile(gConfig.OwnHeader, header, ".ASC")) {
    ReadSnippet(header + ".ASC");
    for (int i = 0; i < 3; ++i) out += gSnippet[i] + kCrLf;
  } else {
    out += BuiltInAsciiHeader();
  }

  out += gDoor.UserName + "  Said:" + kCrLf;
  for (const std::string& line : gMessageLines) out += line + kCrLf;

  std::string footer = gConfig.FooterFile.str();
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

void ReplaceMessageFile(const std::string& path, const std::string& data) {
  DosWriteFileAtomic(path, data);
}

void CreateMessageFiles() {
  for (int i = 0; i < 10; ++i) {
    std::string name = gConfig.OutputFile[i].str();
    if (name.empty()) continue;
    bool enterPrompt = gConfig.OutputEnterPrompt[i] != 0;
    ReplaceMessageFile(name + ".ANS", BuildAnsiMessage(enterPrompt));
    WriteLog("  ANSI File Created");
    ReplaceMessageFile(name + ".asc", BuildAsciiMessage(enterPrompt));
    WriteLog("  ASCII File Created");
  }
}
