// Appending one *.MSG file: the next number is one above the highest in the
// directory (never 1), the whole file is written and flushed without a name
// and then linked as "<n>.msg", so a crash leaves no half-written message and
// two nodes never take the same number.
#include "msgbase/fidomsg.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "msgbase/formats.h"
#include "platform/dosfile.h"

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "DD Mon YY  HH:MM:SS" of the draft's date and time.
std::string FidoDateTime(const MsgDraft& d) {
  DraftDate t = ParseDraftDate(d);
  char buf[32];
  const char* mon = t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "Jan";
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", t.day, mon, t.year % 100, t.hour,
                t.minute, t.second);
  return buf;
}

void PutCString(uint8_t* p, size_t width, const std::string& s) {
  std::memset(p, 0, width);
  std::memcpy(p, s.data(), s.size() < width ? s.size() : width - 1);
}

// Header and text of the draft as one file image.
std::vector<uint8_t> BuildFile(const MsgDraft& d) {
  std::string text = JoinLines(d.lines, true);
  std::vector<uint8_t> out(kFidoHeaderSize + text.size() + 1, 0);
  uint8_t* h = out.data();
  PutCString(h + kFmFrom, 36, d.from);
  PutCString(h + kFmTo, 36, d.to);
  PutCString(h + kFmSubject, 72, d.subject);
  PutCString(h + kFmDateTime, 20, FidoDateTime(d));
  PutU16(h + kFmDestNode, d.dest.node);
  PutU16(h + kFmOrigNode, d.orig.node);
  PutU16(h + kFmOrigNet, d.orig.net);
  PutU16(h + kFmDestNet, d.dest.net);
  PutU16(h + kFmDestZone, d.dest.zone);
  PutU16(h + kFmOrigZone, d.orig.zone);
  PutU16(h + kFmDestPoint, d.dest.point);
  PutU16(h + kFmOrigPoint, d.orig.point);
  uint16_t attr = 0;
  if (d.isPrivate) attr |= kFidoPrivate;
  if (d.isLocal) attr |= kFidoLocal;
  PutU16(h + kFmAttribute, attr);
  std::memcpy(h + kFidoHeaderSize, text.data(), text.size());
  return out;
}

// One above the highest message number in the directory, at least 2.
int NextNumber(const std::string& dir) {
  int high = 0;
  for (const std::string& name : DosListDirectory(dir)) {
    int n = FidoMessageNumber(name);
    if (n > high) high = n;
  }
  return high + 1 < kFidoFirstNumber ? kFidoFirstNumber : high + 1;
}

}  // namespace

int FidoMessageNumber(const std::string& name) {
  size_t dot = name.find('.');
  if (dot == 0 || dot == std::string::npos || dot > 9) return -1;
  std::string ext = name.substr(dot);
  if (ext.size() != 4 || (ext[1] | 0x20) != 'm' || (ext[2] | 0x20) != 's' || (ext[3] | 0x20) != 'g')
    return -1;
  long n = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n > 0x7FFFFFFF ? -1 : static_cast<int>(n);
}

bool FidoMsgOpen(MsgArea& area) {
  area.location = DosResolve(area.location);
  if (area.location.empty() || area.location.back() != '/') area.location += "/";
  return DosIsDirectory(area.location);
}

int FidoMsgAppend(MsgArea& area) {
  std::vector<uint8_t> image = BuildFile(area.draft);
  SharedFile tmp;
  if (!SharedCreateTemp(tmp, area.location)) return kMsgIoError;
  if (!SharedWriteAt(tmp, 0, image.data(), image.size()) || !SharedSync(tmp)) {
    SharedDiscardTemp(tmp);
    return kMsgIoError;
  }
  int rc = kMsgBaseFull;
  for (int n = NextNumber(area.location); n <= kFidoMaxNumber; ++n) {
    if (SharedPublish(tmp, area.location + std::to_string(n) + ".msg")) {
      rc = 0;
      break;
    }
    if (SharedLastError() != EEXIST) {
      rc = kMsgIoError;
      break;
    }
  }
  SharedDiscardTemp(tmp);
  return rc;
}
