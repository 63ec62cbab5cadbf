// Appending one message to a JAM area, under the lock on byte 0 of the .jhr
// file. Order: text (.jdt), header with subfields (.jhr), index record
// (.jdx, which makes the message exist), then the area header's counters;
// each step is flushed before the next. A crash leaves only unreferenced
// (perhaps torn) bytes, or ActiveMsgs one behind the index; the next append
// cuts a torn tail back and recounts the counter. A failed append cuts
// every file back to where it was.
#include "msgbase/jam.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "msgbase/formats.h"
#include "platform/clock.h"
#include "platform/dosfile.h"

namespace {

struct Subfield {
  uint16_t id;
  std::string data;
};

// Kludge line "\x01TAG: value" or "\x01TAG value" split into tag and value.
void SplitKludge(const std::string& line, std::string& tag, std::string& value) {
  size_t i = 1;
  while (i < line.size() && line[i] != ':' && line[i] != ' ') ++i;
  tag = line.substr(1, i - 1);
  if (i < line.size() && line[i] == ':') ++i;
  size_t b = i, e = line.size();
  while (b < e && line[b] == ' ') ++b;
  while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\r')) --e;
  value = line.substr(b, e - b);
}

bool IsAddressKludge(const std::string& line) {
  for (const char* tag : {"INTL", "FMPT", "TOPT"})
    if (line.compare(1, 4, tag) == 0) return true;
  return false;
}

// Subfields for the draft: names and subject always, addresses when set,
// kludges as JAM keeps them (INTL, FMPT and TOPT live in the addresses).
std::vector<Subfield> BuildSubfields(const MsgDraft& d, std::string& msgId, std::string& replyId) {
  std::vector<Subfield> sf;
  sf.push_back({kJsSender, CutText(d.from, 100)});
  sf.push_back({kJsReceiver, CutText(d.to, 100)});
  sf.push_back({kJsSubject, CutText(d.subject, 100)});
  const FidoAddress zero;
  if (!(d.orig == zero)) sf.push_back({kJsOAddress, AddressText(d.orig)});
  if (!(d.dest == zero)) sf.push_back({kJsDAddress, AddressText(d.dest)});
  for (const std::string& line : d.lines) {
    if (!IsKludge(line)) continue;
    std::string tag, value;
    SplitKludge(line, tag, value);
    // INTL, FMPT and TOPT (also without the blank after the tag) are
    // addresses, never a kludge subfield.
    if (IsAddressKludge(line)) continue;
    if (tag == "MSGID") {
      msgId = CutText(value, 100);
      sf.push_back({kJsMsgId, msgId});
    } else if (tag == "REPLY") {
      replyId = CutText(value, 100);
      sf.push_back({kJsReplyId, replyId});
    } else if (tag == "PID") {
      sf.push_back({kJsPid, CutText(value, 40)});
    } else if (tag == "TZUTC") {
      sf.push_back({kJsTzUtc, CutText(value, 5)});
    } else if (tag == "FLAGS") {
      sf.push_back({kJsFlags, CutText(value, 255)});
    } else {
      std::string raw = line.substr(1);
      while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\r')) raw.pop_back();
      sf.push_back({kJsFtsKludge, CutText(raw, 255)});
    }
  }
  return sf;
}

// Reads .jhr at scattered offsets through one window, so that walking many
// headers costs few calls.
struct HeaderReader {
  SharedFile& file;
  int64_t size;
  int64_t windowStart = -1;
  std::vector<uint8_t> window;
  static constexpr int64_t kWindow = 64 * 1024;
  // The n bytes at off, or nullptr when they are not all in the file (or unreadable).
  const uint8_t* At(int64_t off, size_t n) {
    if (off < 0 || off + static_cast<int64_t>(n) > size) return nullptr;
    int64_t end = off + static_cast<int64_t>(n);
    if (windowStart < 0 || off < windowStart || end > windowStart + static_cast<int64_t>(window.size())) {
      // Walking backwards reads the window that ends here, forwards the one that starts here.
      int64_t len = std::max<int64_t>(kWindow, static_cast<int64_t>(n));
      int64_t start = windowStart >= 0 && off < windowStart ? std::max<int64_t>(0, end - len) : off;
      len = std::min(len, size - start);
      window.resize(static_cast<size_t>(len));
      if (!SharedReadAt(file, start, window.data(), window.size())) {
        windowStart = -1;
        return nullptr;
      }
      windowStart = start;
    }
    return window.data() + (off - windowStart);
  }
};

// The offset of the last index record that names a header, or -1.
int64_t LastIndexedHeader(SharedFile& jdx, int64_t records) {
  uint8_t chunk[64 * kJamIdxSize];
  for (int64_t end = records; end > 0;) {
    int64_t from = end > 64 ? end - 64 : 0;
    if (!SharedReadAt(jdx, from * kJamIdxSize, chunk, static_cast<size_t>(end - from) * kJamIdxSize)) return -1;
    for (int64_t i = end - from; i-- > 0;) {
      uint32_t off = GetU32(chunk + i * kJamIdxSize + 4);
      if (off != kJamNone) return off;
    }
    end = from;
  }
  return -1;
}

// Where .jhr should end: a crash while an append wrote its header leaves a
// torn header after the last indexed one. Walks the few headers after that
// one and gives the end of the last whole one; the file size when the walk
// finds nothing torn or is not sure.
int64_t WholeHeadersEnd(HeaderReader& jhr, int64_t lastIndexed) {
  int64_t pos = kJamAreaHeaderSize;
  if (lastIndexed >= 0) {
    const uint8_t* h = jhr.At(lastIndexed, kJamMsgHeaderSize);
    if (!h || std::memcmp(h, "JAM\0", 4) != 0 || lastIndexed < static_cast<int64_t>(kJamAreaHeaderSize))
      return jhr.size;  // a damaged index: not ours to judge here
    pos = lastIndexed + kJamMsgHeaderSize + GetU32(h + kJmSubfieldLen);
    if (pos > jhr.size) return jhr.size;
  }
  for (int walked = 0; pos < jhr.size; ++walked) {
    if (walked == 64) return jhr.size;
    const uint8_t* h = jhr.At(pos, kJamMsgHeaderSize);
    if (!h || std::memcmp(h, "JAM\0", 4) != 0) return pos;
    int64_t next = pos + kJamMsgHeaderSize + GetU32(h + kJmSubfieldLen);
    if (next > jhr.size) return pos;
    pos = next;
  }
  return pos;
}

// Live (indexed, not deleted) messages, counted from the index and headers.
bool CountLive(SharedFile& jdx, int64_t records, HeaderReader& jhr, uint32_t& live) {
  live = 0;
  std::vector<uint8_t> idx(static_cast<size_t>(records) * kJamIdxSize);
  if (records > 0 && !SharedReadAt(jdx, 0, idx.data(), idx.size())) return false;
  for (int64_t i = 0; i < records; ++i) {
    uint32_t crc = GetU32(&idx[i * kJamIdxSize]), off = GetU32(&idx[i * kJamIdxSize + 4]);
    if (crc == kJamNone && off == kJamNone) continue;
    if (off < kJamAreaHeaderSize) continue;
    const uint8_t* h = jhr.At(off, kJamMsgHeaderSize);
    if (h && !(GetU32(h + kJmAttribute) & kJamDeleted)) ++live;
  }
  return true;
}

// A failed append leaves the three files at their lengths before it (a full
// disk must not keep the part that did get written) and the counters as
// they were.
void CutBack(MsgArea& area, int64_t hdrSize, int64_t txtSize, int64_t idxSize, const uint8_t* counters) {
  std::vector<SharedFile>& f = area.files;
  SharedTruncate(f[kJamTxt], txtSize);
  SharedTruncate(f[kJamHdr], hdrSize);
  SharedTruncate(f[kJamIdx], idxSize);
  if (counters) SharedWriteAt(f[kJamHdr], kJaModCounter, counters, 8);
  for (SharedFile& file : f) SharedSync(file);
}

// The append proper, with the lock held.
int AppendLocked(MsgArea& area) {
  std::vector<SharedFile>& f = area.files;
  const std::string hdrName = BaseName(f[kJamHdr].name), txtName = BaseName(f[kJamTxt].name),
                    idxName = BaseName(f[kJamIdx].name);
  uint8_t areaHdr[kJamAreaHeaderSize];
  int64_t hdrSize = SharedSize(f[kJamHdr]), txtSize = SharedSize(f[kJamTxt]),
          idxSize = SharedSize(f[kJamIdx]);
  if (hdrSize < 0 || txtSize < 0 || idxSize < 0) return FailIo(area, "size of the area files");
  if (hdrSize < static_cast<int64_t>(kJamAreaHeaderSize))
    return FailDamaged(area, hdrName + " is shorter than the area header");
  if (!SharedReadAt(f[kJamHdr], 0, areaHdr, sizeof areaHdr)) return FailIo(area, "read " + hdrName);
  if (std::memcmp(areaHdr, "JAM\0", 4) != 0) return FailDamaged(area, hdrName + " has no JAM area header");
  uint32_t base = GetU32(areaHdr + kJaBaseMsgNum);
  if (base == 0) return FailDamaged(area, hdrName + ": BaseMsgNum is 0");

  int64_t n = idxSize / kJamIdxSize;
  if (static_cast<uint64_t>(base) + n > 0xFFFFFFFFull || hdrSize > 0xFFFF0000ll || txtSize > 0xFFFF0000ll) {
    area.failure = "the area is full (4 GB files or message numbers)";
    return kMsgBaseFull;
  }

  // What a crash left: part of an index record, a torn header after the
  // last indexed one, counters that missed the last indexed message.
  uint32_t active = GetU32(areaHdr + kJaActiveMsgs);
  if (idxSize % kJamIdxSize != 0) {
    if (active > n) return FailDamaged(area, idxName + " size is not a multiple of 8");
    idxSize = n * kJamIdxSize;
    if (!SharedTruncate(f[kJamIdx], idxSize)) return FailIo(area, "cut back torn " + idxName);
  }
  HeaderReader jhr{f[kJamHdr], hdrSize, -1, {}};
  int64_t wholeEnd = WholeHeadersEnd(jhr, LastIndexedHeader(f[kJamIdx], n));
  if (wholeEnd < hdrSize) {
    if (!SharedTruncate(f[kJamHdr], wholeEnd)) return FailIo(area, "cut back torn " + hdrName);
    hdrSize = jhr.size = wholeEnd;
  }
  if (static_cast<int64_t>(active) != n && !CountLive(f[kJamIdx], n, jhr, active))
    return FailIo(area, "read " + idxName);

  const MsgDraft& d = area.draft;
  std::string text = JoinLines(d.lines, false);
  std::string msgId, replyId;
  std::vector<Subfield> sf = BuildSubfields(d, msgId, replyId);
  size_t subLen = 0;
  for (const Subfield& s : sf) subLen += 8 + s.data.size();

  std::vector<uint8_t> hdr(kJamMsgHeaderSize + subLen, 0);
  uint8_t* h = hdr.data();
  std::memcpy(h, "JAM\0", 4);
  PutU16(h + kJmRevision, 1);
  PutU32(h + kJmSubfieldLen, static_cast<uint32_t>(subLen));
  PutU32(h + kJmMsgIdCrc, msgId.empty() ? kJamNone : JamCrc(msgId));
  PutU32(h + kJmReplyCrc, replyId.empty() ? kJamNone : JamCrc(replyId));
  PutU32(h + kJmDateWritten, static_cast<uint32_t>(CivilToEpoch(ParseDraftDate(d))));
  PutU32(h + kJmMessageNumber, static_cast<uint32_t>(base + n));
  uint32_t attr = 0;
  if (d.isLocal) attr |= kJamLocal;
  if (d.isPrivate) attr |= kJamPrivate;
  PutU32(h + kJmAttribute, attr);
  PutU32(h + kJmOffset, static_cast<uint32_t>(txtSize));
  PutU32(h + kJmTxtLen, static_cast<uint32_t>(text.size()));
  PutU32(h + kJmPasswordCrc, kJamNone);
  size_t at = kJamMsgHeaderSize;
  for (const Subfield& s : sf) {
    PutU16(h + at, s.id);
    PutU16(h + at + 2, 0);
    PutU32(h + at + 4, static_cast<uint32_t>(s.data.size()));
    std::memcpy(h + at + 8, s.data.data(), s.data.size());
    at += 8 + s.data.size();
  }
  uint8_t idx[kJamIdxSize];
  PutU32(idx, JamCrc(CutText(d.to, 100)));
  PutU32(idx + 4, static_cast<uint32_t>(hdrSize));
  uint8_t counters[8];
  PutU32(counters, GetU32(areaHdr + kJaModCounter) + 1);
  PutU32(counters + 4, active + 1);

  const uint8_t* oldCounters = nullptr;
  auto fail = [&](const std::string& what) {
    int rc = FailIo(area, what);
    CutBack(area, hdrSize, txtSize, idxSize, oldCounters);
    return rc;
  };
  if (!text.empty() && !SharedWriteAt(f[kJamTxt], txtSize, text.data(), text.size())) return fail("write " + txtName);
  if (!SharedWriteAt(f[kJamHdr], hdrSize, hdr.data(), hdr.size())) return fail("write " + hdrName);
  if (!SharedSync(f[kJamTxt]) || !SharedSync(f[kJamHdr])) return fail("flush " + txtName + ", " + hdrName);
  if (!SharedWriteAt(f[kJamIdx], idxSize, idx, sizeof idx)) return fail("write " + idxName);
  if (!SharedSync(f[kJamIdx])) return fail("flush " + idxName);
  oldCounters = areaHdr + kJaModCounter;
  if (!SharedWriteAt(f[kJamHdr], kJaModCounter, counters, sizeof counters)) return fail("write " + hdrName);
  if (!SharedSync(f[kJamHdr])) return fail("flush " + hdrName);
  return 0;
}

bool LockArea(MsgArea& area, SharedFile& hdr) {
  if (SharedLock(hdr, 0, 1)) return true;
  return FailOpen(area, "lock " + BaseName(hdr.name));
}

// An area that holds nothing yet: no whole area header and no text or
// index. Also what a creation cut short by a crash leaves.
bool IsUnbuilt(const std::string& basePath) {
  if (SizeIfThere(DosResolve(basePath + kJamExtensions[kJamHdr])) >= static_cast<int64_t>(kJamAreaHeaderSize))
    return false;
  return SizeIfThere(DosResolve(basePath + kJamExtensions[kJamTxt])) <= 0 &&
         SizeIfThere(DosResolve(basePath + kJamExtensions[kJamIdx])) <= 0;
}

// The area header of a new area: created now, next message number 1.
void NewAreaHeader(uint8_t* h) {
  std::memset(h, 0, kJamAreaHeaderSize);
  std::memcpy(h, "JAM\0", 4);
  LocalDateTime now = ClockNow();
  DraftDate t{now.year, now.month, now.day, now.hour, now.minute, now.second};
  PutU32(h + kJaDateCreated, static_cast<uint32_t>(CivilToEpoch(t)));
  PutU32(h + kJaPasswordCrc, kJamNone);
  PutU32(h + kJaBaseMsgNum, 1);
}

// Creates the four files of an empty area beside an existing directory's
// other files, under the area's lock, as tossers do.
bool CreateArea(MsgArea& area) {
  SharedFile hdr;
  std::string hdrPath = DosCreateName(area.location + kJamExtensions[kJamHdr]);
  if (!SharedCreateEmptyIfMissing(hdrPath) || !SharedOpen(hdr, hdrPath, true))
    return FailOpen(area, "create " + hdrPath);
  if (!LockArea(area, hdr)) {
    SharedClose(hdr);
    return false;
  }
  bool ok = true;
  if (IsUnbuilt(area.location)) {  // not made by another node meanwhile
    for (int i = kJamTxt; i <= 3 && ok; ++i) {
      std::string path = DosCreateName(area.location + kJamExtensions[i]);
      if (!SharedCreateEmptyIfMissing(path)) ok = FailOpen(area, "create " + path);
    }
    uint8_t h[kJamAreaHeaderSize];
    NewAreaHeader(h);
    if (ok && (!SharedTruncate(hdr, 0) || !SharedWriteAt(hdr, 0, h, sizeof h) || !SharedSync(hdr)))
      ok = FailOpen(area, "write " + hdrPath);
  }
  SharedUnlock(hdr, 0, 1);
  SharedClose(hdr);
  return ok;
}

}  // namespace

bool JamOpen(MsgArea& area) {
  std::string dir = DosDirectoryOf(area.location);
  if (!DosIsDirectory(DosResolve(dir))) {
    area.failure = "no directory " + dir;
    return false;
  }
  if (IsUnbuilt(area.location) && !CreateArea(area)) return false;
  area.files.resize(3);
  std::string hdrPath = DosResolve(area.location + kJamExtensions[kJamHdr]);
  for (int i = 0; i < 3; ++i) {
    std::string path = DosResolve(area.location + kJamExtensions[i]);
    if (!SharedOpen(area.files[i], path, true)) return FailOpen(area, "open " + path);
  }
  // Tossers re-create (and so wipe) an area whose last-read file is missing.
  std::string lastRead = DosResolve(area.location + kJamExtensions[3]);
  if (!DosIsFile(lastRead)) {
    std::string ext = FileExtension(hdrPath) == "JHR" ? ".JLR" : kJamExtensions[3];
    if (!SharedCreateEmptyIfMissing(StripExtension(hdrPath) + ext)) return FailOpen(area, "create " + lastRead);
  }
  return true;
}

int JamAppend(MsgArea& area) {
  SharedFile& hdr = area.files[kJamHdr];
  if (!LockArea(area, hdr)) return kMsgLockFailed;
  int rc = AppendLocked(area);
  SharedUnlock(hdr, 0, 1);
  return rc;
}
