// Appending one message to a Hudson base. Order: text blocks, MSGHDR,
// MSGTOIDX, then MSGIDX (the record readers walk, so it makes the message
// exist), then the MSGINFO counters; each group is flushed before the next.
// A crash leaves at most trailing unreferenced records or counters that lag
// behind the newest records; the next append puts both right first.
#include "msgbase/hudson.h"

#include <cstring>
#include <vector>

#include "msgbase/formats.h"
#include "platform/dosfile.h"

namespace {

struct HudsonInfo {
  uint8_t raw[kHudsonInfoSize] = {};
  uint16_t Low() const { return GetU16(raw); }
  uint16_t High() const { return GetU16(raw + 2); }
  uint16_t Total() const { return GetU16(raw + 4); }
  uint16_t Active(int board) const { return GetU16(raw + 6 + 2 * (board - 1)); }
  void SetLow(uint16_t v) { PutU16(raw, v); }
  void SetHigh(uint16_t v) { PutU16(raw + 2, v); }
  void SetTotal(uint16_t v) { PutU16(raw + 4, v); }
  void SetActive(int board, uint16_t v) { PutU16(raw + 6 + 2 * (board - 1), v); }
};

// Counts one more active message numbered `num` on `board`.
void CountMessage(HudsonInfo& info, uint16_t num, int board) {
  if (info.Total() == 0 || info.Low() == 0) info.SetLow(num);
  if (num > info.High()) info.SetHigh(num);
  info.SetTotal(static_cast<uint16_t>(info.Total() + 1));
  if (board >= 1 && board <= 200) info.SetActive(board, static_cast<uint16_t>(info.Active(board) + 1));
}

// Puts right what an interrupted append left: records past the MSGIDX count
// are dropped, and MSGIDX records numbered above HighMsg (appended but not
// yet counted) are counted. False when the sizes do not fit that picture.
bool RepairInterrupted(MsgArea& area, HudsonInfo& info, int64_t& count) {
  std::vector<SharedFile>& f = area.files;
  int64_t idxSize = SharedSize(f[kHudIdx]), toSize = SharedSize(f[kHudToIdx]),
          hdrSize = SharedSize(f[kHudHdr]);
  if (idxSize < 0 || toSize < 0 || hdrSize < 0) return false;
  if (idxSize % kHudsonIdxSize != 0 || toSize % kHudsonToIdxSize != 0 || hdrSize % kHudsonHdrSize != 0)
    return false;
  count = idxSize / kHudsonIdxSize;
  int64_t toCount = toSize / kHudsonToIdxSize, hdrCount = hdrSize / kHudsonHdrSize;
  if (toCount < count || hdrCount < count || toCount > count + 1 || hdrCount > count + 1) return false;
  if (toCount > hdrCount) return false;  // MSGTOIDX is written after MSGHDR
  if (hdrCount > count) {
    // An interrupted append's header is numbered above HighMsg; a counted
    // one means MSGIDX lost a record, and dropping it would lose a message.
    uint8_t num[2];
    if (!SharedReadAt(f[kHudHdr], count * kHudsonHdrSize + kHhMsgNum, num, sizeof num)) return false;
    if (GetU16(num) <= info.High()) return false;
  }
  if (toCount > count && !SharedTruncate(f[kHudToIdx], count * kHudsonToIdxSize)) return false;
  if (hdrCount > count && !SharedTruncate(f[kHudHdr], count * kHudsonHdrSize)) return false;
  // Uncounted records sit at the end, numbered above HighMsg.
  int64_t first = count;
  uint8_t rec[kHudsonIdxSize];
  while (first > 0) {
    if (!SharedReadAt(f[kHudIdx], (first - 1) * kHudsonIdxSize, rec, sizeof rec)) return false;
    uint16_t num = GetU16(rec);
    if (num == kHudsonDeletedNum || num <= info.High()) break;
    --first;
  }
  for (int64_t i = first; i < count; ++i) {
    if (!SharedReadAt(f[kHudIdx], i * kHudsonIdxSize, rec, sizeof rec)) return false;
    CountMessage(info, GetU16(rec), rec[2]);
  }
  return true;
}

// The 187-byte header record of the draft.
void BuildHeader(const MsgArea& area, uint16_t num, uint16_t startBlock, uint16_t numBlocks,
                 uint8_t* h) {
  const MsgDraft& d = area.draft;
  std::memset(h, 0, kHudsonHdrSize);
  PutU16(h + kHhMsgNum, num);
  PutU16(h + kHhStartBlock, startBlock);
  PutU16(h + kHhNumBlocks, numBlocks);
  PutU16(h + kHhDestNet, d.dest.net);
  PutU16(h + kHhDestNode, d.dest.node);
  PutU16(h + kHhOrigNet, d.orig.net);
  PutU16(h + kHhOrigNode, d.orig.node);
  h[kHhDestZone] = static_cast<uint8_t>(d.dest.zone);
  h[kHhOrigZone] = static_cast<uint8_t>(d.orig.zone);
  uint8_t attr = 0;
  if (d.isPrivate) attr |= kHudPrivate;
  if (d.isLocal) attr |= kHudLocal;
  if (d.isExport) attr |= kHudUnsentEcho;
  h[kHhMsgAttr] = attr;
  h[kHhBoard] = static_cast<uint8_t>(area.board);
  PutPascal(h + kHhPostTime, 5, CutText(d.time, 5));
  PutPascal(h + kHhPostDate, 8, CutText(d.date, 8));
  PutPascal(h + kHhWhoTo, 35, d.to);
  PutPascal(h + kHhWhoFrom, 35, d.from);
  PutPascal(h + kHhSubject, 72, d.subject);
}

// The append proper, with the lock held.
int AppendLocked(MsgArea& area) {
  std::vector<SharedFile>& f = area.files;
  HudsonInfo info;
  int64_t infoSize = SharedSize(f[kHudInfo]);
  if (infoSize < 0) return kMsgIoError;
  if (infoSize > 0 && infoSize != static_cast<int64_t>(kHudsonInfoSize)) return kMsgBaseDamaged;
  if (infoSize > 0 && !SharedReadAt(f[kHudInfo], 0, info.raw, kHudsonInfoSize)) return kMsgIoError;
  int64_t count = 0;
  if (!RepairInterrupted(area, info, count)) return kMsgBaseDamaged;

  int64_t txtSize = SharedSize(f[kHudTxt]);
  if (txtSize < 0) return kMsgIoError;
  int64_t startBlock = (txtSize + kHudsonBlockSize - 1) / kHudsonBlockSize;
  int num = info.High() + 1;
  if (num > kHudsonMaxNum || count >= 65535) return kMsgBaseFull;

  std::string text = JoinLines(area.draft.lines, true);
  int64_t blocks = (static_cast<int64_t>(text.size()) + 254) / 255;
  if (startBlock + blocks > 65536) return kMsgBaseFull;

  std::vector<uint8_t> buf(static_cast<size_t>(blocks) * kHudsonBlockSize, 0);
  for (int64_t b = 0; b < blocks; ++b) {
    size_t from = static_cast<size_t>(b) * 255;
    size_t n = text.size() - from < 255 ? text.size() - from : 255;
    buf[b * kHudsonBlockSize] = static_cast<uint8_t>(n);
    std::memcpy(&buf[b * kHudsonBlockSize + 1], text.data() + from, n);
  }
  uint8_t hdr[kHudsonHdrSize];
  BuildHeader(area, static_cast<uint16_t>(num), static_cast<uint16_t>(blocks ? startBlock : 0),
              static_cast<uint16_t>(blocks), hdr);
  uint8_t to[kHudsonToIdxSize];
  std::memcpy(to, hdr + kHhWhoTo, kHudsonToIdxSize);
  uint8_t idx[kHudsonIdxSize];
  PutU16(idx, static_cast<uint16_t>(num));
  idx[2] = static_cast<uint8_t>(area.board);

  if (blocks > 0 && !SharedWriteAt(f[kHudTxt], startBlock * kHudsonBlockSize, buf.data(), buf.size()))
    return kMsgIoError;
  if (!SharedWriteAt(f[kHudHdr], count * kHudsonHdrSize, hdr, sizeof hdr)) return kMsgIoError;
  if (!SharedWriteAt(f[kHudToIdx], count * kHudsonToIdxSize, to, sizeof to)) return kMsgIoError;
  if (!SharedSync(f[kHudTxt]) || !SharedSync(f[kHudHdr]) || !SharedSync(f[kHudToIdx])) return kMsgIoError;
  if (!SharedWriteAt(f[kHudIdx], count * kHudsonIdxSize, idx, sizeof idx)) return kMsgIoError;
  if (!SharedSync(f[kHudIdx])) return kMsgIoError;
  CountMessage(info, static_cast<uint16_t>(num), area.board);
  if (!SharedWriteAt(f[kHudInfo], 0, info.raw, kHudsonInfoSize)) return kMsgIoError;
  if (!SharedSync(f[kHudInfo])) return kMsgIoError;
  return 0;
}

}  // namespace

bool HudsonOpen(MsgArea& area) {
  area.files.resize(5);
  for (int i = 0; i < 5; ++i) {
    std::string path = DosResolve(area.location + kHudsonFiles[i]);
    if (!SharedOpen(area.files[i], path, true)) return false;
  }
  return true;
}

int HudsonAppend(MsgArea& area) {
  SharedFile& info = area.files[kHudInfo];
  if (!SharedTryLock(info, kHudsonLockOffset, 1)) {
    // Asks a RemoteAccess-style holder to let go, then waits for it.
    SharedCreateEmptyIfMissing(DosCreateName(area.location + kHudsonUnlockFile));
    if (!SharedLock(info, kHudsonLockOffset, 1)) return kMsgLockFailed;
  }
  int rc = AppendLocked(area);
  SharedUnlock(info, kHudsonLockOffset, 1);
  return rc;
}
