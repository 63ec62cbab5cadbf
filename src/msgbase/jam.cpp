// Appending one message to a JAM area, under the lock on byte 0 of the .jhr
// file. Order: text (.jdt), header with subfields (.jhr), index record
// (.jdx, which makes the message exist), then the area header's counters;
// each step is flushed before the next. A crash leaves only unreferenced
// bytes, or ActiveMsgs one behind the index.
#include "msgbase/jam.h"

#include <cstring>
#include <vector>

#include "msgbase/formats.h"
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
    if (tag == "INTL" || tag == "FMPT" || tag == "TOPT") continue;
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

// The append proper, with the lock held.
int AppendLocked(MsgArea& area) {
  std::vector<SharedFile>& f = area.files;
  uint8_t areaHdr[kJamAreaHeaderSize];
  int64_t hdrSize = SharedSize(f[kJamHdr]), txtSize = SharedSize(f[kJamTxt]),
          idxSize = SharedSize(f[kJamIdx]);
  if (hdrSize < 0 || txtSize < 0 || idxSize < 0) return kMsgIoError;
  if (hdrSize < static_cast<int64_t>(kJamAreaHeaderSize) || idxSize % kJamIdxSize != 0)
    return kMsgBaseDamaged;
  if (!SharedReadAt(f[kJamHdr], 0, areaHdr, sizeof areaHdr)) return kMsgIoError;
  if (std::memcmp(areaHdr, "JAM\0", 4) != 0) return kMsgBaseDamaged;
  uint32_t base = GetU32(areaHdr + kJaBaseMsgNum);
  if (base == 0) return kMsgBaseDamaged;
  int64_t n = idxSize / kJamIdxSize;
  if (static_cast<uint64_t>(base) + n > 0xFFFFFFFFull || hdrSize > 0xFFFF0000ll || txtSize > 0xFFFF0000ll)
    return kMsgBaseFull;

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
  PutU32(counters + 4, GetU32(areaHdr + kJaActiveMsgs) + 1);

  if (!text.empty() && !SharedWriteAt(f[kJamTxt], txtSize, text.data(), text.size())) return kMsgIoError;
  if (!SharedWriteAt(f[kJamHdr], hdrSize, hdr.data(), hdr.size())) return kMsgIoError;
  if (!SharedSync(f[kJamTxt]) || !SharedSync(f[kJamHdr])) return kMsgIoError;
  if (!SharedWriteAt(f[kJamIdx], idxSize, idx, sizeof idx)) return kMsgIoError;
  if (!SharedSync(f[kJamIdx])) return kMsgIoError;
  if (!SharedWriteAt(f[kJamHdr], kJaModCounter, counters, sizeof counters)) return kMsgIoError;
  if (!SharedSync(f[kJamHdr])) return kMsgIoError;
  return 0;
}

}  // namespace

bool JamOpen(MsgArea& area) {
  area.files.resize(3);
  std::string hdrPath = DosResolve(area.location + kJamExtensions[kJamHdr]);
  for (int i = 0; i < 3; ++i) {
    std::string path = DosResolve(area.location + kJamExtensions[i]);
    if (!SharedOpen(area.files[i], path, true)) return false;
  }
  // Tossers re-create (and so wipe) an area whose last-read file is missing.
  std::string lastRead = DosResolve(area.location + kJamExtensions[3]);
  if (!DosIsFile(lastRead)) {
    std::string ext = FileExtension(hdrPath) == "JHR" ? ".JLR" : kJamExtensions[3];
    if (!SharedCreateEmptyIfMissing(StripExtension(hdrPath) + ext)) return false;
  }
  return true;
}

int JamAppend(MsgArea& area) {
  SharedFile& hdr = area.files[kJamHdr];
  if (!SharedLock(hdr, 0, 1)) return kMsgLockFailed;
  int rc = AppendLocked(area);
  SharedUnlock(hdr, 0, 1);
  return rc;
}
