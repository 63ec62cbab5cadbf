// The activity log: one time-stamped CR LF line per event, each written with
// one append so several doors can share the file.
#include "config/log.h"

#include <cstdio>

#include "config/config.h"
#include "platform/dosfile.h"
#include "platform/paths.h"

namespace {

constexpr const char* kCreatedAt = "ORVEL Log Created at :";
constexpr const char* kEventMark = " >";
constexpr const char* kLineEnd = "\r\n";
constexpr size_t kMaxMessage = 255;
constexpr const char* kFallbackLog = "ORVEL.LOG";   // beside the program, when no configuration says where

// The message with every control byte shown as a visible escape ("^[" for
// ESC, "^?" for DEL, "M-^[" for the 8-bit 9Bh), so `cat` or `tail -f` of the
// log never runs anything on the sysop's terminal.
std::string Printable(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char ch : s) {
    uint8_t b = static_cast<uint8_t>(ch);
    if (b >= 0x80 && b < 0xA0) {
      r += "M-^";
      r += static_cast<char>(b - 0x80 + 0x40);
    } else if (b < 0x20) {
      r += '^';
      r += static_cast<char>(b + 0x40);
    } else if (b == 0x7F) {
      r += "^?";
    } else {
      r += ch;
    }
  }
  return r;
}

// One log line appended as WriteLog does, but a failure is no run-time error:
// the lines that explain an end must not change how the program ends.
void WriteLogQuietly(const std::string& name, const std::string& message) {
  LocalDateTime now = ClockNow();
  std::string stamp = LogDate(now) + " " + LogTime(now);
  DosAppendQuietly(name, kCreatedAt + stamp + kLineEnd,
                   stamp + kEventMark + Printable(message.substr(0, kMaxMessage)) + kLineEnd);
}

}  // namespace

std::string LogDate(const LocalDateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", t.day % 100, t.month % 100, t.year % 100);
  return buf;
}

std::string LogTime(const LocalDateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

void WriteLog(const std::string& message) {
  if (gConfig.LogFile.IsEmpty()) return;
  std::string name = gConfig.LogFile.Text();
  LocalDateTime now = ClockNow();
  std::string stamp = LogDate(now) + " " + LogTime(now);
  std::string line = stamp + kEventMark + Printable(message.substr(0, kMaxMessage)) + kLineEnd;
  DosAppendRecord(name, kCreatedAt + stamp + kLineEnd, line);
}

void WriteEndLineToLog(const std::string& message) {
  if (!gConfig.LogFile.IsEmpty()) WriteLogQuietly(gConfig.LogFile.Text(), message);
}

void WriteEndLineInProgramDirectory(const std::string& message) {
  WriteLogQuietly(ProgramDirectory() + kFallbackLog, message);
}
