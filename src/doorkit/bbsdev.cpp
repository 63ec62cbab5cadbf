// The BBSDEV.DRP reader (version 1.0): 19 UTF-8 lines with the link, the
// caller's alias, screen size, ANSI, logoff time and the terminal's charset.
#include "doorkit/bbsdev.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include "doorkit/callrecord.h"
#include "doorkit/droplines.h"
#include "platform/charset.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {
constexpr const char* kBbsDevName = "bbsdev.drp";
constexpr const char* kBbsDevEnv = "BBSDEV_DRP";
constexpr const char* kBbsDevMissing = "\xFE BBSDEV.DRP not Found";
constexpr int kBbsDevLines = 19;
constexpr int16_t kNoLogoffMinutes = INT16_MAX;   // no logoff time: no limit of the BBS's
constexpr int kMaxScreen = 1000;

bool AnyName(const std::string&) { return true; }

bool Digits(const std::string& s, size_t at, size_t n, int& v) {
  if (at + n > s.size()) return false;
  v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  return true;
}

// The door's clock as seconds since the epoch (the local time it shows).
int64_t NowEpoch() {
  tm lt = CalendarTime(ClockNow());
  lt.tm_isdst = -1;   // as the local rules say for that date
  return static_cast<int64_t>(mktime(&lt));
}

// The UTF-8 text of a line as CP437 (the door's texts are CP437).
std::string FromUtf8(const std::string& s) {
  Utf8Input u;
  u.utf8Terminal = true;
  std::string out;
  for (char c : s) Utf8InputByte(u, static_cast<uint8_t>(c), out);
  Utf8InputFlush(u, out);
  return out;
}

// Strips a UTF-8 byte-order mark some editors put first.
void StripBom(std::string& s) {
  if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
}

int ScreenSize(const std::string& line) {
  long v = DropNumber(line);
  return v > 0 && v <= kMaxScreen ? static_cast<int>(v) : 0;
}
}  // namespace

bool ParseRfc3339(const std::string& text, int64_t& epoch) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM); "t" and a blank are taken for "T".
  int y, mo, d, h, mi, sec;
  const std::string& s = text;
  if (!Digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !Digits(s, 11, 2, h) ||
      s[13] != ':' || !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, sec))
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return false;
  size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return false;
  }
  int offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    if (!Digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !Digits(s, i + 4, 2, om)) return false;
    if (oh > 23 || om > 59) return false;
    offset = (oh * 60 + om) * 60 * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return false;
  }
  if (i != s.size()) return false;
  epoch = (DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec) - offset;
  return true;
}

int16_t MinutesUntil(int64_t logoffEpoch, int64_t nowEpoch) {
  int64_t seconds = logoffEpoch - nowEpoch;
  if (seconds <= 0) return 0;
  int64_t minutes = seconds / 60;
  return minutes > INT16_MAX ? INT16_MAX : static_cast<int16_t>(minutes);
}

void ReadBbsDev() {
  const char* env = std::getenv(kBbsDevEnv);
  std::string name = env && *env ? std::string(env) : DropFileToRead(kBbsDevName, AnyName);
  std::string l[kBbsDevLines];
  LoadDropLines(name, kBbsDevMissing, l, kBbsDevLines);
  StripBom(l[0]);
  std::string comm = UpperCase(l[1]);
  gDrop.CommKind = comm == "SOCKET" ? kCommSocket : comm == "STDIO" ? kCommStdio : comm == "SERIAL" ? kCommSerial
                                                                                                  : kCommLocal;
  gDrop.CommHandle = DropHandle(l[2]);
  gDrop.ComPort = gDrop.CommKind == kCommLocal ? 0 : 1;
  gDrop.DropBaud = 0;   // the link decides; BBSDEV.DRP gives no speed
  gDrop.UserFullName = FromUtf8(l[3]);
  gDrop.ScreenColumns = ScreenSize(l[5]);
  gDrop.ScreenRows = ScreenSize(l[6]);
  gDrop.Graphics = UpperCase(l[7]) == "Y" ? 1 : 0;
  int64_t logoff;
  if (l[10].empty())
    gDrop.MinutesLeft = kNoLogoffMinutes;
  else
    gDrop.MinutesLeft = ParseRfc3339(l[10], logoff) ? MinutesUntil(logoff, NowEpoch()) : kNoLogoffMinutes;
  std::string charset = UpperCase(l[11]);
  gDrop.Utf8 = charset == "UTF-8" || charset == "UTF8";
  if (!l[14].empty()) gDrop.SystemName = FromUtf8(l[14]);
  gDrop.SysopFullName = FromUtf8(l[15]);
  gDrop.DropSecurity = Clamp16(DropNumber(l[16]));
  gDrop.UserLocation.clear();
  ClearDorinfoOnlyFields();
}
