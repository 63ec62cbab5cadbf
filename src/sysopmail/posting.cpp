// Posting the sysop message: the door's fixed argument list, and the small
// importer that reads each matching text file into one message of the area.
// A message that could not be posted is not thrown away: its text file is
// renamed to a name of its own and the activity log names it.
#include "sysopmail/posting.h"

#include <fnmatch.h>

#include <cstdio>

#include "config/log.h"
#include "doorkit/keeptext.h"
#include "msgbase/area.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/filelock.h"
#include "platform/text.h"

namespace {

// Widths of the importer's settings.
constexpr size_t kFileNameWidth = 255, kAreaWidth = 128, kNameWidth = 50, kSubjectWidth = 100;
constexpr size_t kLineWidth = 255;
constexpr char kCtrlZ = 0x1A;

struct PostingSettings {
  std::string textFile, area, from, to, subject;
  bool isPrivate = false;
  FidoAddress orig, dest;
  bool isExport = false;
  bool deleteAfter = true;
};

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

std::string Replace(std::string s, char from, char to) {
  for (char& c : s)
    if (c == from) c = to;
  return s;
}

std::string WithSlash(const std::string& path) {
  if (path.empty() || path.back() != '/') return path + "/";
  return path;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// First letter of each word upper case, every other letter lower case.
std::string NameCase(const std::string& s) {
  std::string out = s;
  bool wordStart = true;
  for (char& c : out) {
    if (!IsLetter(c)) {
      wordStart = true;
      continue;
    }
    if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!wordStart && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    wordStart = false;
  }
  return out;
}

// A 16-bit number with blanks around it; anything else counts as 0.
uint16_t AddressNumber(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return 0;
  size_t e = s.find_last_not_of(' ');
  unsigned long v = 0;
  for (size_t i = b; i <= e; ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    v = v * 10 + static_cast<unsigned long>(s[i] - '0');
    if (v > 65535) return 0;
  }
  return static_cast<uint16_t>(v);
}

// zone:net/node.point with the missing parts taken from `def` (point 0).
FidoAddress ParseAddress(std::string s, const FidoAddress& def) {
  FidoAddress a;
  size_t at = s.find('@');
  if (at != std::string::npos) s.erase(at);
  size_t colon = s.find(':');
  if (colon != std::string::npos) {
    a.zone = AddressNumber(s.substr(0, colon));
    s.erase(0, colon + 1);
  } else {
    a.zone = def.zone;
  }
  size_t slash = s.find('/');
  if (slash != std::string::npos) {
    a.net = AddressNumber(s.substr(0, slash));
    s.erase(0, slash + 1);
  } else {
    a.net = def.net;
  }
  size_t dot = s.find('.');
  if (dot != std::string::npos) {
    a.point = AddressNumber(s.substr(dot + 1));
    s.erase(dot);
  }
  if (s.find_first_not_of(' ') == std::string::npos)
    a.node = def.node;
  else
    a.node = AddressNumber(s);
  return a;
}

void ApplySwitch(PostingSettings& st, const std::string& arg) {
  if (arg.size() < 2) return;
  char letter = static_cast<char>(UpperChar(static_cast<uint8_t>(arg[1])));
  std::string value = arg.substr(2);
  switch (letter) {
    case 'A': st.area = Cut(value, kAreaWidth); break;
    case 'D': st.dest = ParseAddress(value, st.orig); break;
    case 'F': st.from = Cut(value, kNameWidth); break;
    case 'O': st.orig = ParseAddress(value, st.dest); break;
    case 'P': st.isPrivate = true; break;
    case 'S': st.subject = Cut(value, kSubjectWidth); break;
    case 'T': st.to = Cut(value, kNameWidth); break;
    default: break;
  }
}

// The text file read whole and cut into lines: CR ends a line, LF and Ctrl-Z
// are skipped, 255 characters end a line, the end of the file ends the last.
std::vector<std::string> ReadTextLines(DosFile& f) {
  std::vector<std::string> lines;
  std::string cur;
  bool open = false;
  char buf[4096];
  size_t n;
  while ((n = DosRead(f, buf, sizeof buf)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      char c = buf[i];
      if (c == '\n' || c == kCtrlZ) continue;
      if (c == '\r') {
        lines.push_back(cur);
        cur.clear();
        open = false;
        continue;
      }
      cur += c;
      open = true;
      if (cur.size() == kLineWidth) {
        lines.push_back(cur);
        cur.clear();
        open = false;
      }
    }
  }
  if (open) lines.push_back(cur);
  return lines;
}

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}

constexpr const char* kReasonBaseLocked = "base locked";

// Moves an unposted text file into the door's unsent/ and logs its new name
// with the reason; a text left by an earlier call is not put under this
// caller's name.
void KeepUnposted(const std::string& path, const std::string& reason, bool earlierCall = false) {
  std::string why = reason.empty() ? "" : " (" + reason + ")";
  std::string text, keepWhy;
  const std::string earlier = kEarlierCaller;
  std::string kept =
      DosReadWhole(path, text) ? KeepText(kKindSysopMessage, text, keepWhy, earlierCall ? &earlier : nullptr) : "";
  if (!kept.empty()) {
    SharedRemove(path);
    WriteLog("Sysop message could not be posted" + why + "; text kept in " + kept);
    return;
  }
  WriteLog("Sysop message could not be posted" + why + "; text left in " + path +
           (keepWhy.empty() ? "" : " (" + keepWhy + ")"));
}

// Reads one text file into one message of the area; false if not posted,
// with the kit's reason in `failure` (`locked`: the base's lock stayed taken
// for the whole lock wait).
bool PostFile(const PostingSettings& st, DosFile& text, std::string& failure, bool& locked) {
  locked = false;
  SharedForgetLockTimeout();
  MsgArea area;
  if (!MsgOpenArea(area, st.area)) {   // also when a new base could not be made under the lock
    failure = area.failure;
    locked = SharedLockTimedOut();
    return false;
  }
  MsgStartMessage(area);
  for (const std::string& line : ReadTextLines(text)) {
    if (!line.empty() && line[0] == '\x01')
      MsgAddKludge(area, line);
    else
      MsgAddText(area, line);
  }
  MsgSetFrom(area, NameCase(Replace(st.from, '_', ' ')));
  MsgSetTo(area, NameCase(Replace(st.to, '_', ' ')));
  MsgSetSubject(area, Replace(st.subject, '_', ' '));
  MsgSetPrivate(area, st.isPrivate);
  LocalDateTime now = ClockNow();
  MsgSetDate(area, TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + TwoDigits(now.year));
  MsgSetTime(area, TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second));
  MsgSetLocal(area, true);
  MsgSetExport(area, st.isExport);
  MsgSetOrigin(area, st.orig);
  MsgSetDestination(area, st.dest);
  int rc = MsgWriteMessage(area);
  if (rc != 0) {  // the kit has closed the area
    failure = area.failure;
    locked = SharedLockTimedOut();
    return false;
  }
  MsgCloseArea(area);
  return true;
}

// The files that match the text-file name (wildcards in the last part).
std::vector<std::string> MatchingFiles(const std::string& name) {
  std::string full = SharedFullPath(name);
  size_t slash = full.rfind('/');
  std::string dir = DosResolve(full.substr(0, slash + 1));
  std::string pattern = full.substr(slash + 1);
  std::vector<std::string> out;
  if (pattern.find_first_of("*?") == std::string::npos) {
    std::string path = DosResolve(full);
    if (DosIsFile(path)) out.push_back(path);
    return out;
  }
  for (const std::string& entry : DosListDirectory(dir)) {
    std::string path = WithSlash(dir) + entry;
    if (fnmatch(pattern.c_str(), entry.c_str(), FNM_CASEFOLD) == 0 && DosIsFile(path)) out.push_back(path);
  }
  return out;
}

}  // namespace

void KeepUnpostedText(const std::string& path) { KeepUnposted(path, "an earlier call ended before posting it", true); }

std::string AreaIdentifier(uint8_t msgBaseType, uint8_t msgBaseArea, const std::string& msgBasePath) {
  switch (msgBaseType) {
    case 1: {
      char board[8];
      std::snprintf(board, sizeof board, "%03u", static_cast<unsigned>(msgBaseArea));
      return "h" + std::string(board) + WithSlash(msgBasePath);
    }
    case 2: return "j" + msgBasePath;
    case 3: return "f" + WithSlash(msgBasePath);
    default: return "";
  }
}

bool PostSysopMessage(const std::string& textFileName, const std::string& senderName,
                      const std::string& recipientName, const std::string& subject,
                      uint8_t msgBaseType, uint8_t msgBaseArea, const std::string& msgBasePath,
                      const std::string& fromAddress, const std::string& toAddress, bool* baseLocked) {
  std::vector<std::string> args = {
      textFileName,
      "/F" + Replace(senderName, ' ', '_'),
      "/T" + Replace(recipientName, ' ', '_'),
      "/P",
      "/S" + subject,
      "/A" + AreaIdentifier(msgBaseType, msgBaseArea, msgBasePath),
      "/o" + fromAddress,
      "/D" + toAddress,
  };
  return ImportMessageFiles(args, baseLocked);
}

bool ImportMessageFiles(const std::vector<std::string>& args, bool* baseLocked) {
  if (baseLocked) *baseLocked = false;
  bool all = true;
  PostingSettings st;
  for (const std::string& arg : args) {
    if (!arg.empty() && (arg[0] == '-' || arg[0] == '/'))
      ApplySwitch(st, arg);
    else
      st.textFile = Cut(arg, kFileNameWidth);
  }
  if (st.textFile.empty()) return true;
  for (const std::string& path : MatchingFiles(st.textFile)) {
    DosFile text;
    if (!DosOpenRead(text, path)) {
      if (st.deleteAfter) DosDelete(path);
      continue;
    }
    std::string failure;
    bool locked = false;
    bool posted = PostFile(st, text, failure, locked);
    DosClose(text);
    if (posted) {
      if (st.deleteAfter) DosDelete(path);
    } else {
      all = false;
      if (locked && baseLocked) *baseLocked = true;
      KeepUnposted(path, locked ? kReasonBaseLocked : failure);
    }
  }
  return all;
}
