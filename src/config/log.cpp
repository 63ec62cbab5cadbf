// The activity log: one time-stamped CR LF line per event, each written with
// one append so several doors can share the file.
#include "config/log.h"

#include <cstdio>

#include "config/config.h"
#include "platform/dosfile.h"

namespace {

constexpr const char* kCreatedAt = "ORVEL Log Created at :";
constexpr const char* kEventMark = " >";
constexpr const char* kLineEnd = "\r\n";
constexpr size_t kMaxMessage = 255;
constexpr const char* kFallbackLog = "ORVEL.LOG";   // beside the program, when no configuration says where

// One log line appended as WriteLog does, but a failure is no run-time error:
// the lines that explain an end must not change how the program ends.
void WriteLogQuietly(const std::string& name, const std::string& message) {
  LocalDateTime now = ClockNow();
  std::string stamp = LogDate(now) + " " + LogTime(now);
  DosAppendQuietly(name, kCreatedAt + stamp + kLineEnd, stamp + kEventMark + message.substr(0, kMaxMessage) + kLineEnd);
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
  if (gConfig.LogFile.empty()) return;
  std::string name = gConfig.LogFile.str();
  LocalDateTime now = ClockNow();
  std::string stamp = LogDate(now) + " " + LogTime(now);
  std::string line = stamp + kEventMark + message.substr(0, kMaxMessage) + kLineEnd;
  DosFile f;
  // Only the program that creates the file writes the created-at line.
  if (DosCreateNew(f, name)) {
    line = kCreatedAt + stamp + kLineEnd + line;
  } else {
    DosOpenAppend(f, name);
  }
  DosWrite(f, line.data(), line.size());
  DosClose(f);
}

void WriteEndLineToLog(const std::string& message) {
  if (!gConfig.LogFile.empty()) WriteLogQuietly(gConfig.LogFile.str(), message);
}

void WriteEndLineInProgramDirectory(const std::string& message) {
  WriteLogQuietly(ProgramDirectory() + kFallbackLog, message);
}
