// What the drop-file readers share: the file a reader opens, its lines, and
// the numbers on them.
#include "doorkit/droplines.h"

#include <algorithm>
#include <climits>

#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "platform/dosfile.h"
#include "platform/pcscreen.h"
#include "platform/runerror.h"

namespace {
constexpr const char* kGoingBack = "\xFE Going back to BBS";
// Longer lines are cut to this many bytes, and the rest of the line is dropped.
constexpr size_t kLineMax = 255;
constexpr uint8_t kLightRed = 12, kLightGrey = 7;
constexpr int kMissingPauseMs = 25;
constexpr char kDosEof = 0x1A;

std::string gDropFilePath;   // the drop file the door was started with, if any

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
}  // namespace

void SetDropFilePath(const std::string& path) { gDropFilePath = path; }

std::string DropFileToRead(const std::string& name, bool (*fits)(const std::string&)) {
  // A file named on the command line that belongs to another reader is passed over: "door.sys"
  // does not fit the DORINFO test, so that reader falls back to its own name.
  if (!gDropFilePath.empty() && fits(gDropFilePath)) return gDropFilePath;
  return name;
}

void LoadDropLines(const std::string& name, const char* missingLine, std::string* lines, int count) {
  std::string data;
  // DropFileMissing does not return, so the split below runs only on a file that was read.
  if (!DosReadWhole(name, data)) DropFileMissing(missingLine);
  SplitDropLines(data, lines, count);
}

void SplitDropLines(const std::string& data, std::string* lines, int maxLines) {
  // The readers index fixed positions such as l[34] without asking how many lines there were, so
  // lines absent from a short file must read as empty.
  for (int i = 0; i < maxLines; ++i) lines[i].clear();
  size_t end = data.size();
  // One closing DOS end-of-file byte is dropped; otherwise it would stand as a line or spoil a
  // number on the last one.
  if (end > 0 && data[end - 1] == kDosEof) --end;
  int n = 0;
  size_t i = 0;
  while (i < end && n < maxLines) {
    size_t j = i;
    while (j < end && data[j] != '\r' && data[j] != '\n') ++j;
    lines[n++] = data.substr(i, std::min(j - i, kLineMax));
    // CR LF counts as one line end, while "A\n\nB" keeps its empty middle line, so later values
    // stay at their positions.
    if (j < end && data[j] == '\r' && j + 1 < end && data[j + 1] == '\n') ++j;
    i = j + 1;
  }
}

void ClearDorinfoOnlyFields() {
  gDrop.ChatRequested = false;
  gDrop.UserFirstName.clear();
  gDrop.UserLastName.clear();
  gDrop.SysopFirstName.clear();
  gDrop.SysopLastName.clear();
}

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
    // Tested before multiplying, so v cannot overflow; a number too large for a long reads as 0,
    // like any malformed one.
    if (v > (LONG_MAX - (c - '0')) / 10) return 0;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

// Without the limits a plain cast would typically wrap: 99999 minutes would turn into -31073
// instead of 32767.
int16_t Clamp16(long v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

int DropHandle(std::string_view line) {
  long v = DropNumber(line);
  // DropNumber gives 0 for an empty line, and 0 is a valid handle, so emptiness is tested
  // separately.
  return !line.empty() && v >= 0 && v <= INT_MAX ? static_cast<int>(v) : -1;
}

uint32_t BaudFrom(long v) {
  if (v < 0) return 0;
  if (v > static_cast<long>(UINT32_MAX)) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}
