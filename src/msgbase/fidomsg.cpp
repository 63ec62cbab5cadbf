// Appending one *.MSG file: the next number is one above the highest in the
// directory, found in either case (never 1); the whole file is written and
// flushed without a name and then linked as "<n>.msg", always lower case
// (Linux tossers open only that name), so a crash leaves no half-written
// message and two nodes never take the same number (the link fails on an
// existing name).
// Scanning a directory of thousands of files costs more than the post
// itself, so the highest number is also kept in a small file beside the
// messages together with the directory's modification time: while that time
// is unchanged, no file has come or gone and the scan is skipped.
#include "msgbase/fidomsg.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "msgbase/formats.h"
#include "platform/dosfile.h"

namespace {

// Linux tossers (crashmail) open only the lower-case name.
constexpr const char* kFidoExtension = ".msg";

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

// The highest message number in a directory, its extension in any case.
int ScanHighest(const std::string& dir) {
  int high = 0;
  SharedScanDirectory(
      dir,
      [](const char* name, void* ctx) {
        int n = FidoMessageNumber(name);
        int* h = static_cast<int*>(ctx);
        if (n > *h) *h = n;
      },
      &high);
  return high;
}

// The highest number from our record, if the directory has not changed since.
bool CachedHighest(const std::string& dir, int& high) {
  SharedFile f;
  if (!SharedOpen(f, dir + kFidoHighWaterFile, false)) return false;
  uint8_t rec[kFidoHighWaterSize];
  bool ok = SharedReadAt(f, 0, rec, sizeof rec);
  SharedClose(f);
  int64_t mtime = 0, ctime = 0;
  if (!ok || std::memcmp(rec, "OHW1", 4) != 0 || !SharedFileTimes(dir, mtime, ctime)) return false;
  int64_t recorded = static_cast<int64_t>(GetU32(rec + 8)) | static_cast<int64_t>(GetU32(rec + 12)) << 32;
  if (recorded != mtime) return false;
  high = static_cast<int>(GetU32(rec + 4));
  return true;
}

// Records `number` as the highest with the directory's time right after our
// link. A change by anyone else after that gives the directory a new time
// (a change in the few microseconds between the link and this look is the
// one thing missed; a tosser taking the next number is still caught by the
// link failing on an existing name).
void RecordHighest(const std::string& dir, int number) {
  std::string path = dir + kFidoHighWaterFile;
  SharedFile f;
  if (!SharedOpen(f, path, true)) {
    // Creating the record changes the directory itself; it is valid from the next post on.
    SharedCreateEmptyIfMissing(path);
    return;
  }
  int64_t dirTime = 0, unused = 0;
  if (SharedFileTimes(dir, dirTime, unused)) {
    uint8_t rec[kFidoHighWaterSize];
    std::memcpy(rec, "OHW1", 4);
    PutU32(rec + 4, static_cast<uint32_t>(number));
    PutU32(rec + 8, static_cast<uint32_t>(dirTime));
    PutU32(rec + 12, static_cast<uint32_t>(static_cast<uint64_t>(dirTime) >> 32));
    SharedWriteAt(f, 0, rec, sizeof rec);
  }
  SharedClose(f);
}

}  // namespace

int FidoMessageNumber(const char* name) {
  long n = 0;
  size_t i = 0;
  for (; name[i] >= '0' && name[i] <= '9'; ++i) {
    if (i >= 9) return -1;
    n = n * 10 + (name[i] - '0');
  }
  if (i == 0 || name[i] != '.') return -1;
  const char* ext = name + i + 1;
  if ((ext[0] | 0x20) != 'm' || (ext[1] | 0x20) != 's' || (ext[2] | 0x20) != 'g' || ext[3] != 0) return -1;
  return static_cast<int>(n);
}

bool FidoMsgOpen(MsgArea& area) {
  area.location = DosResolve(area.location);
  if (area.location.empty() || area.location.back() != '/') area.location += "/";
  if (DosIsDirectory(area.location)) return true;
  area.failure = "no directory " + area.location;
  return false;
}

int FidoMsgAppend(MsgArea& area) {
  std::vector<uint8_t> image = BuildFile(area.draft);
  SharedFile tmp;
  if (!SharedCreateTemp(tmp, area.location)) return FailIo(area, "create a new file in " + area.location);
  if (!SharedWriteAt(tmp, 0, image.data(), image.size()) || !SharedSync(tmp)) {
    int rc = FailIo(area, "write a new message in " + area.location);
    SharedDiscardTemp(tmp);
    return rc;
  }
  int rc = kMsgBaseFull;
  int high = 0;
  if (!CachedHighest(area.location, high)) high = ScanHighest(area.location);
  for (int n = std::max(high + 1, kFidoFirstNumber); n <= kFidoMaxNumber; ++n) {
    std::string name = area.location + std::to_string(n) + kFidoExtension;
    if (SharedPublish(tmp, name)) {
      RecordHighest(area.location, n);
      rc = 0;
      break;
    }
    if (SharedLastError() != EEXIST) {
      rc = FailIo(area, "link " + name);
      break;
    }
  }
  if (rc == kMsgBaseFull) area.failure = "message numbers used up (65535.msg)";
  SharedDiscardTemp(tmp);
  return rc;
}
