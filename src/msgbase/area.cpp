// The area identifier and the common composing interface; the append itself
// is the format's (hudson.cpp, jam.cpp, fidomsg.cpp).
#include "msgbase/area.h"

#include <cstdio>
#include <cstring>

#include "msgbase/formats.h"
#include "platform/dosfile.h"

int FailIo(MsgArea& area, const std::string& what) {
  area.failure = what + ": " + std::strerror(SharedLastError());
  return kMsgIoError;
}

int FailDamaged(MsgArea& area, const std::string& finding) {
  area.failure = finding;
  return kMsgBaseDamaged;
}

bool FailOpen(MsgArea& area, const std::string& what) {
  area.failure = what + ": " + std::strerror(SharedLastError());
  return false;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool operator==(const FidoAddress& a, const FidoAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

std::string AddressText(const FidoAddress& a) {
  std::string s = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) s += "." + std::to_string(a.point);
  return s;
}

// Adds the "/" that ends a directory, as the identifier carries one.
static std::string WithSlash(const std::string& dir) {
  if (dir.empty() || dir.back() != '/') return dir + "/";
  return dir;
}

bool ParseAreaIdentifier(const std::string& id, MsgFormat& format, std::string& location, int& board) {
  if (id.empty()) return false;
  char letter = id[0];
  board = 0;
  if (letter == 'h' || letter == 'H') {
    if (id.size() < 4) return false;
    board = 0;
    for (int i = 1; i <= 3; ++i) {
      if (id[i] < '0' || id[i] > '9') return false;
      board = board * 10 + (id[i] - '0');
    }
    if (board < 1 || board > 200) return false;
    format = MsgFormat::Hudson;
    location = WithSlash(id.substr(4));
    return true;
  }
  if (letter == 'j' || letter == 'J') {
    if (id.size() < 2) return false;
    format = MsgFormat::Jam;
    location = id.substr(1);
    return true;
  }
  if (letter == 'f' || letter == 'F') {
    format = MsgFormat::FidoMsg;
    location = WithSlash(id.substr(1));
    return true;
  }
  return false;
}

bool MsgOpenArea(MsgArea& area, const std::string& id) {
  area = MsgArea{};
  if (!ParseAreaIdentifier(id, area.format, area.location, area.board)) {
    area.failure = id.empty() ? "no message base configured" : "bad area identifier \"" + id + "\"";
    return false;
  }
  bool ok = false;
  switch (area.format) {
    case MsgFormat::Hudson: ok = HudsonOpen(area); break;
    case MsgFormat::Jam: ok = JamOpen(area); break;
    case MsgFormat::FidoMsg: ok = FidoMsgOpen(area); break;
  }
  if (!ok) {
    MsgCloseArea(area);
    return false;
  }
  area.isOpen = true;
  return true;
}

void MsgStartMessage(MsgArea& area) { area.draft = MsgDraft{}; }
void MsgAddText(MsgArea& area, const std::string& line) { area.draft.lines.push_back(line); }
void MsgAddKludge(MsgArea& area, const std::string& line) { area.draft.lines.push_back(line); }
void MsgSetFrom(MsgArea& area, const std::string& name) { area.draft.from = name; }
void MsgSetTo(MsgArea& area, const std::string& name) { area.draft.to = name; }
void MsgSetSubject(MsgArea& area, const std::string& subject) { area.draft.subject = subject; }
void MsgSetPrivate(MsgArea& area, bool on) { area.draft.isPrivate = on; }
void MsgSetDate(MsgArea& area, const std::string& mmddyy) { area.draft.date = mmddyy; }
void MsgSetTime(MsgArea& area, const std::string& hhmmss) { area.draft.time = hhmmss; }
void MsgSetLocal(MsgArea& area, bool on) { area.draft.isLocal = on; }
void MsgSetExport(MsgArea& area, bool on) { area.draft.isExport = on; }
void MsgSetOrigin(MsgArea& area, const FidoAddress& a) { area.draft.orig = a; }
void MsgSetDestination(MsgArea& area, const FidoAddress& a) { area.draft.dest = a; }

int MsgWriteMessage(MsgArea& area) {
  if (!area.isOpen) {
    area.failure = "area not open";
    return kMsgNotOpen;
  }
  area.failure.clear();
  int rc = kMsgIoError;
  switch (area.format) {
    case MsgFormat::Hudson: rc = HudsonAppend(area); break;
    case MsgFormat::Jam: rc = JamAppend(area); break;
    case MsgFormat::FidoMsg: rc = FidoMsgAppend(area); break;
  }
  // A failed append must not keep files or locks that other nodes wait for.
  if (rc != 0) MsgCloseArea(area);
  return rc;
}

void MsgCloseArea(MsgArea& area) {
  for (SharedFile& f : area.files) SharedClose(f);
  area.files.clear();
  area.isOpen = false;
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

// Days since 1970-01-01 of a proleptic Gregorian date.
static int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t CivilToEpoch(const DraftDate& t) {
  if (t.year == 0) return 0;
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

DraftDate EpochToCivil(int64_t s) {
  DraftDate t;
  int64_t z = s / 86400, rem = s % 86400;
  if (rem < 0) {
    rem += 86400;
    --z;
  }
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem % 3600 / 60);
  t.second = static_cast<int>(rem % 60);
  return t;
}

bool IsKludge(const std::string& line) { return !line.empty() && line[0] == '\x01'; }

std::string CutText(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }
