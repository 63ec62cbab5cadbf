// What the format writers and readers share: the fields of the stored
// records, the stored text, the draft's date, and the reasons of a failure.
#include "msgbase/formats.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/filelock.h"

// Converts between messages in memory and the byte forms that the message bases store, for writers
// and readers alike. Text leaves through JoinLines and returns through SplitStoredText, short
// strings use bounded fields, and ParseDraftDate supplies the parts that CivilToEpoch turns into
// seconds. The Fail helpers store a reason in the area and return the value their caller passes
// on. JamCrc folds A-Z before hashing, so names that differ only in ASCII case get the same value,
// and it returns the register without a final inversion.
uint32_t JamCrc(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    c ^= b;
    for (int i = 0; i < 8; ++i) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
  }
  return c;
}

// A file that exists but cannot be opened gives -1 as well.
int64_t SizeIfThere(const std::string& path) {
  SharedFile f;
  if (!SharedOpen(f, path, false)) return -1;
  int64_t size = SharedSize(f);
  SharedClose(f);
  return size;
}

// The length byte is held to cap, so a damaged one cannot carry the read past the field.
std::string GetPascal(const uint8_t* p, size_t cap) {
  size_t n = p[0];
  if (n > cap) n = cap;
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// The field takes cap + 1 bytes, and the unused tail is zeroed: "Bob" with cap 5 is stored as 3,
// B, o, b, 0, 0. Longer text is cut, and cap must fit the length byte.
void PutPascal(uint8_t* p, size_t cap, const std::string& s) {
  size_t n = s.size() < cap ? s.size() : cap;
  std::memset(p, 0, cap + 1);
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, s.data(), n);
}

std::string GetCString(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::string JoinLines(const std::vector<std::string>& lines, bool withKludges) {
  std::string out;
  for (const std::string& l : lines) {
    if (!withKludges && IsKludge(l)) continue;
    out += l;
    out += '\r';
  }
  return out;
}

std::vector<std::string> SplitStoredText(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  // Tells whether characters follow the last CR. "a\rb" gives two lines, while "a\r" gives one and
  // no empty line after it.
  bool open = false;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    if (c == '\r') {
      lines.push_back(cur);
      cur.clear();
      open = false;
    } else if (c != '\n') {
      cur += ch;
      open = true;
    }
  }
  if (open) lines.push_back(cur);
  return lines;
}

// Call this before any cleanup that touches files, because the text comes from the last file
// call's error.
int FailIo(MsgArea& area, const std::string& what) {
  area.failure = what + ": " + std::strerror(SharedLastError());
  return kMsgIoError;
}

int FailDamaged(MsgArea& area, const std::string& finding) {
  area.failure = finding;
  return kMsgBaseDamaged;
}

bool FailOpen(MsgArea& area, const std::string& what) {
  FailIo(area, what);
  return false;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Two decimal digits at s[pos], or -1.
static int TwoDigits(const std::string& s, size_t pos) {
  if (pos + 2 > s.size()) return -1;
  if (s[pos] < '0' || s[pos] > '9' || s[pos + 1] < '0' || s[pos + 1] > '9') return -1;
  return (s[pos] - '0') * 10 + (s[pos + 1] - '0');
}

DraftDate ParseDraftDate(const MsgDraft& d) {
  DraftDate t;
  int mm = TwoDigits(d.date, 0), dd = TwoDigits(d.date, 3), yy = TwoDigits(d.date, 6);
  // The date is taken whole or not at all, so year 0 marks an unusable one. The time parts below
  // are judged one by one.
  if (mm >= 1 && mm <= 12 && dd >= 1 && dd <= 31 && yy >= 0) {
    t.month = mm;
    t.day = dd;
    t.year = yy < 80 ? 2000 + yy : 1900 + yy;
  }
  int h = TwoDigits(d.time, 0), m = TwoDigits(d.time, 3), s = TwoDigits(d.time, 6);
  if (h >= 0 && h <= 23) t.hour = h;
  if (m >= 0 && m <= 59) t.minute = m;
  if (s >= 0 && s <= 59) t.second = s;
  return t;
}

// Year 0 is what ParseDraftDate leaves for a bad date, and it gives 0 whatever the time says.
int64_t CivilToEpoch(const DraftDate& t) {
  if (t.year == 0) return 0;
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

bool IsKludge(const std::string& line) { return !line.empty() && line[0] == '\x01'; }

std::string CutText(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }
