// The drop-file readers: DORINFO1.DEF and DOOR.SYS, as BBS packages write
// them (LF, CR LF or CR line ends, any file-name case).
#include "doorkit/dropfiles.h"

#include <climits>
#include <cstdint>

#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "platform/dosfile.h"
#include "platform/pcscreen.h"
#include "platform/runerror.h"

namespace {
constexpr const char* kDorinfoName = "dorinfo1.def";
constexpr const char* kDoorSysName = "door.sys";
constexpr const char* kDorinfoMissing = "\xFE DORINFO1.DEF not Found";
constexpr const char* kDoorSysMissing = "\xFE DOOR.SYS not Found";
constexpr const char* kGoingBack = "\xFE Going back to BBS";
constexpr int kDorinfoLines = 12;
constexpr int kDoorSysLines = 49;
constexpr size_t kLineMax = 255;
constexpr uint8_t kLightRed = 12, kLightGrey = 7;
constexpr int kMissingPauseMs = 25;
constexpr char kDosEof = 0x1A;

// A 16-bit field from a number; values out of range are held at the limit.
int16_t Clamp16(long v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

// A speed: negative text gives 0 (local).
uint32_t BaudFrom(long v) {
  if (v < 0) return 0;
  if (v > static_cast<long>(UINT32_MAX)) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

// Local lines (and standard error when headless), then exit code 1.
[[noreturn]] void DropFileMissing(const char* firstLine) {
  PcTextAttr(kLightRed);
  for (const char* line : {firstLine, kGoingBack}) {
    PcWrite(line);
    PcWrite("\r\n");
    LocalEndLine(line);
  }
  PcTextColor(kLightGrey);
  DelayMs(kMissingPauseMs);
  EndDoor(1);
}

// Reads the whole drop file into `lines`; ends the program when it is missing.
void LoadDropLines(const char* name, const char* missingLine, std::string* lines, int count) {
  std::string data;
  if (!DosReadWhole(name, data)) DropFileMissing(missingLine);
  SplitDropLines(data, lines, count);
}
}  // namespace

long DropNumber(std::string_view line) {
  size_t i = 0, end = line.size();
  while (i < end && line[i] == ' ') ++i;
  // Trailing blanks are what some packages leave; they do not spoil a number.
  while (end > i && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  bool negative = false;
  if (i < end && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  if (i == end) return 0;
  long v = 0;
  for (; i < end; ++i) {
    char c = line[i];
    if (c < '0' || c > '9') return 0;
    if (v > (LONG_MAX - (c - '0')) / 10) return 0;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string ProperName(std::string_view s) {
  if (s.empty()) return {};
  return std::string(1, s[0]) + LowerCase(s.substr(1));
}

std::string CapitalizeWords(std::string_view s) {
  std::string r(s);
  auto upper = [](char& c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  };
  // The first character, and every character right after a blank: a name
  // with an empty first part (" chief") still comes out as " Chief".
  for (size_t i = 0; i < r.size(); ++i)
    if (i == 0 || r[i - 1] == ' ') upper(r[i]);
  return r;
}

void SplitDropLines(const std::string& data, std::string* lines, int maxLines) {
  for (int i = 0; i < maxLines; ++i) lines[i].clear();
  size_t end = data.size();
  if (end > 0 && data[end - 1] == kDosEof) --end;
  int n = 0;
  size_t i = 0;
  while (i < end && n < maxLines) {
    size_t j = i;
    while (j < end && data[j] != '\r' && data[j] != '\n') ++j;
    lines[n++] = data.substr(i, std::min(j - i, kLineMax));
    if (j < end && data[j] == '\r' && j + 1 < end && data[j + 1] == '\n') ++j;
    i = j + 1;
  }
}

void ReadDropFile() {
  if (gDoor.DoorSysMode)
    ReadDoorSys();
  else
    ReadDorinfo();
}

void ReadDorinfo() {
  std::string l[kDorinfoLines];
  LoadDropLines(kDorinfoName, kDorinfoMissing, l, kDorinfoLines);
  gDrop.SystemName = l[0];
  gDrop.SysopFirstName = ProperName(l[1]);
  gDrop.SysopLastName = ProperName(l[2]);
  gDrop.SysopFullName = CapitalizeWords(ProperName(l[1]) + " " + ProperName(l[2]));
  gDrop.ComPort = l[3].empty() ? 0 : static_cast<uint8_t>(DropNumber(l[3].substr(l[3].size() - 1)));
  gDrop.DropBaud = BaudFrom(DropNumber(l[4].substr(0, l[4].find(' '))));
  gDrop.ChatRequested = DropNumber(l[5]) != 0;
  gDrop.UserFirstName = ProperName(l[6]);
  gDrop.UserLastName = ProperName(l[7]);
  gDrop.UserFullName = ProperName(l[6]) + " " + ProperName(l[7]);
  gDrop.UserLocation = l[8];
  gDrop.Graphics = static_cast<uint8_t>(DropNumber(l[9]) & 0xFF);
  gDrop.DropSecurity = Clamp16(DropNumber(l[10]));
  gDrop.MinutesLeft = Clamp16(DropNumber(l[11]));
}

void ReadDoorSys() {
  std::string l[kDoorSysLines];
  LoadDropLines(kDoorSysName, kDoorSysMissing, l, kDoorSysLines);
  // "COM1:" -> "1": the first three and the last character go.
  gDrop.ComPort = l[0].size() < 4 ? 0 : static_cast<uint8_t>(DropNumber(l[0].substr(3, l[0].size() - 4)));
  gDrop.DropBaud = BaudFrom(DropNumber(l[1]));
  gDrop.UserFullName = l[9];
  gDrop.UserLocation = l[10];
  gDrop.DropSecurity = Clamp16(DropNumber(l[14]));
  gDrop.MinutesLeft = Clamp16(DropNumber(l[18]));
  gDrop.Graphics = l[19] == "GR" ? 1 : 0;
  gDrop.SysopFullName = l[34];
  gDrop.ChatRequested = false;
  gDrop.UserFirstName.clear();
  gDrop.UserLastName.clear();
  gDrop.SysopFirstName.clear();
  gDrop.SysopLastName.clear();
}
