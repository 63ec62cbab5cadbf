// Kept texts: one file per text, never overwriting another.
#include "doorkit/keeptext.h"

#include <cstdio>

#include "config/config.h"
#include "doorkit/callrecord.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/storefile.h"

namespace {

constexpr int kDirMode = 0700;
constexpr int kFileMode = 0600;
constexpr int kMaxVariants = 1000;

// The time as the start of a file name.
std::string NameStamp(const LocalDateTime& t) {
  // Zero padding gives fixed-width fields, so names sort by time: 7:08:09 becomes 070809.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

// Writes the file under the first free variant of the name in `dir`.
std::string WriteInto(const std::string& dir, const std::string& stem, const std::string& data, std::string& why) {
  // The first try has no suffix, then come "-2", "-3" and so on up to "-1000".
  for (int i = 1; i <= kMaxVariants; ++i) {
    std::string path = dir + stem + (i > 1 ? "-" + std::to_string(i) : "") + ".txt";
    bool exists = false;
    if (StoreCreateNew(path, data, kFileMode, why, &exists)) return path;
    // Only a taken name is worth another try; other failures end the loop with their reason in
    // `why`.
    if (!exists) return "";
  }
  return "";
}

}  // namespace

std::string DateTimeText(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

std::string DoorDirectory() {
  std::string dir = DosDirectoryOf(ConfigPath());
  return dir.back() == '/' ? dir : dir + "/";
}

std::string SafeNamePart(const std::string& s) {
  std::string out;
  // Unsigned, so bytes from 128 up compare as positive and become "_" one by one; "a/b" turns into
  // "a_b", which keeps the part from naming a directory.
  for (unsigned char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.';
    out += ok ? static_cast<char>(c) : '_';
  }
  return out.empty() ? "node" : out;
}

std::string KeepText(const std::string& kind, const std::string& text, std::string& why, const std::string* caller) {
  LocalDateTime now = ClockNow();
  std::string node = StoreCurrentDirectoryName();
  // With a `caller` given, the location stays blank, since gDoor.Location belongs to the present
  // call and not to that author.
  std::string data = "Caller: " + (caller ? *caller : gDoor.UserName) +
                     "\r\nLocation: " + (caller ? std::string() : gDoor.Location) + "\r\nNode: " + node +
                     "\r\nKept: " + DateTimeText(now) + "\r\n\r\n" + text;
  std::string stem = NameStamp(now) + "-" + SafeNamePart(node) + "-" + kind;
  std::string dir = DoorDirectory() + kUnsentDirName;
  std::string path;
  // If the directory cannot be made, `path` stays empty and leads to the same fallback as a failed
  // write.
  if (StoreMakeDirectory(dir, kDirMode, why)) path = WriteInto(dir + "/", stem, data, why);
  if (path.empty()) {
    // The second attempt may overwrite `why`, so the first reason is saved and both are joined
    // when neither place works. Judge success by the returned path, as `why` may still hold the
    // first failure after the fallback succeeds.
    std::string first = why;
    path = WriteInto(StoreCurrentDirectory() + "/", stem, data, why);   // the node directory, rather than nowhere
    if (path.empty()) why = first + "; " + why;
  }
  return path;
}
