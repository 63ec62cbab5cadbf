// Appending one message to a Hudson base. Order: text blocks, MSGHDR,
// MSGTOIDX, then MSGIDX (the record readers walk, so it makes the message
// exist), then the MSGINFO counters; each group is flushed before the next.
// A crash leaves at most trailing unreferenced (perhaps torn) records or
// counters that lag behind the newest records; the next append puts both
// right first. A failed append cuts every file back to where it was.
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

// Finds what an interrupted append left and how to put it right, without
// changing a byte yet. A write cut short by a crash or a power cut leaves
// part of one record at the end of MSGIDX, MSGTOIDX, MSGHDR or MSGTXT: no
// reader can use it and every counted message lies in whole records before
// it. MSGHDR and MSGTOIDX records past the MSGIDX count are dropped (an
// append writes them before MSGIDX). The MSGINFO counters are recounted from
// MSGIDX, which also catches a message whose MSGIDX record was written but
// whose counters were not. `keep` gets the length each file is cut back to.
int PlanRepair(MsgArea& area, HudsonInfo& info, int64_t (&keep)[5]) {
  std::vector<SharedFile>& f = area.files;
  int64_t whole[5] = {};
  for (int i = kHudIdx; i <= kHudTxt; ++i) {
    int64_t size = SharedSize(f[i]);
    if (size < 0) return FailIo(area, std::string("size of ") + kHudsonFiles[i]);
    whole[i] = size / static_cast<int64_t>(kHudsonRecordSize[i]);
  }
  int64_t count = whole[kHudIdx], toCount = whole[kHudToIdx], hdrCount = whole[kHudHdr];
  auto counts = [&] {
    return "MSGIDX " + std::to_string(count) + ", MSGTOIDX " + std::to_string(toCount) + ", MSGHDR " +
           std::to_string(hdrCount) + " records";
  };
  if (toCount < count || hdrCount < count || toCount > count + 1 || hdrCount > count + 1 || toCount > hdrCount)
    return FailDamaged(area, counts());
  if (hdrCount > count) {
    // An interrupted append's header is numbered above HighMsg; a counted
    // one means MSGIDX lost a record, and dropping it would lose a message.
    uint8_t num[2];
    if (!SharedReadAt(f[kHudHdr], count * kHudsonHdrSize + kHhMsgNum, num, sizeof num))
      return FailIo(area, "read MSGHDR.BBS");
    if (GetU16(num) <= info.High())
      return FailDamaged(area, counts() + "; the last header is counted but has no MSGIDX record");
  }
  keep[kHudInfo] = kHudsonInfoSize;
  keep[kHudIdx] = count * kHudsonIdxSize;
  keep[kHudToIdx] = count * kHudsonToIdxSize;
  keep[kHudHdr] = count * kHudsonHdrSize;
  keep[kHudTxt] = whole[kHudTxt] * kHudsonBlockSize;

  std::vector<uint8_t> idx(static_cast<size_t>(keep[kHudIdx]));
  if (!idx.empty() && !SharedReadAt(f[kHudIdx], 0, idx.data(), idx.size())) return FailIo(area, "read MSGIDX.BBS");
  uint16_t high = info.High(), low = 0, total = 0;
  uint16_t active[200] = {};
  for (int64_t i = 0; i < count; ++i) {
    uint16_t num = GetU16(&idx[i * kHudsonIdxSize]);
    if (num == kHudsonDeletedNum) continue;
    if (num > high) high = num;
    if (total == 0 || num < low) low = num;
    ++total;
    uint8_t board = idx[i * kHudsonIdxSize + 2];
    if (board >= 1 && board <= 200) ++active[board - 1];
  }
  info.SetHigh(high);
  info.SetTotal(total);
  if (total > 0) info.SetLow(low);
  for (int b = 1; b <= 200; ++b) info.SetActive(b, active[b - 1]);
  return 0;
}

// Cuts every file back to the lengths PlanRepair found.
int ApplyRepair(MsgArea& area, const int64_t (&keep)[5]) {
  for (int i = kHudIdx; i <= kHudTxt; ++i) {
    int64_t size = SharedSize(area.files[i]);
    if (size < 0) return FailIo(area, std::string("size of ") + kHudsonFiles[i]);
    if (size != keep[i] && !SharedTruncate(area.files[i], keep[i]))
      return FailIo(area, std::string("cut back ") + kHudsonFiles[i]);
  }
  return 0;
}

// A failed append leaves every file at its length before the append (a full
// disk must not keep the part that did get written) and MSGINFO as it was.
void CutBack(MsgArea& area, const int64_t (&sizes)[5], const HudsonInfo& before, bool infoTouched) {
  for (int i = kHudIdx; i <= kHudTxt; ++i) SharedTruncate(area.files[i], sizes[i]);
  if (infoTouched) {
    SharedWriteAt(area.files[kHudInfo], 0, before.raw, kHudsonInfoSize);
    SharedSync(area.files[kHudInfo]);
  }
  for (int i = kHudIdx; i <= kHudTxt; ++i) SharedSync(area.files[i]);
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
  if (infoSize < 0) return FailIo(area, "size of MSGINFO.BBS");
  if (infoSize > 0 && infoSize != static_cast<int64_t>(kHudsonInfoSize))
    return FailDamaged(area, "MSGINFO.BBS is " + std::to_string(infoSize) + " bytes, not 406");
  if (infoSize > 0 && !SharedReadAt(f[kHudInfo], 0, info.raw, kHudsonInfoSize)) return FailIo(area, "read MSGINFO.BBS");
  const HudsonInfo stored = info;
  int64_t sizes[5] = {};
  if (int rc = PlanRepair(area, info, sizes); rc != 0) return rc;
  int64_t count = sizes[kHudIdx] / kHudsonIdxSize;
  int64_t startBlock = sizes[kHudTxt] / kHudsonBlockSize;
  int num = info.High() + 1;
  auto full = [&](const char* why) {
    area.failure = why;
    return kMsgBaseFull;
  };
  if (num > kHudsonMaxNum) return full("message numbers used up (HighMsg 32767)");
  if (count >= 65535) return full("MSGIDX.BBS is full");
  std::string text = JoinLines(area.draft.lines, true);
  int64_t blocks = (static_cast<int64_t>(text.size()) + 254) / 255;
  if (startBlock + blocks > 65536) return full("MSGTXT.BBS is full (65536 blocks)");
  if (int rc = ApplyRepair(area, sizes); rc != 0) return rc;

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

  bool infoTouched = false;
  auto fail = [&](const char* what) {
    int rc = FailIo(area, what);
    CutBack(area, sizes, stored, infoTouched);
    return rc;
  };
  if (blocks > 0 && !SharedWriteAt(f[kHudTxt], startBlock * kHudsonBlockSize, buf.data(), buf.size()))
    return fail("write MSGTXT.BBS");
  if (!SharedWriteAt(f[kHudHdr], count * kHudsonHdrSize, hdr, sizeof hdr)) return fail("write MSGHDR.BBS");
  if (!SharedWriteAt(f[kHudToIdx], count * kHudsonToIdxSize, to, sizeof to)) return fail("write MSGTOIDX.BBS");
  if (!SharedSync(f[kHudTxt]) || !SharedSync(f[kHudHdr]) || !SharedSync(f[kHudToIdx]))
    return fail("flush MSGTXT.BBS, MSGHDR.BBS, MSGTOIDX.BBS");
  if (!SharedWriteAt(f[kHudIdx], count * kHudsonIdxSize, idx, sizeof idx)) return fail("write MSGIDX.BBS");
  if (!SharedSync(f[kHudIdx])) return fail("flush MSGIDX.BBS");
  CountMessage(info, static_cast<uint16_t>(num), area.board);
  infoTouched = true;
  if (!SharedWriteAt(f[kHudInfo], 0, info.raw, kHudsonInfoSize)) return fail("write MSGINFO.BBS");
  if (!SharedSync(f[kHudInfo])) return fail("flush MSGINFO.BBS");
  return 0;
}

// Takes the base's lock; a RemoteAccess-style holder is asked to let go
// through MBUNLOCK.NOW, which is removed again once we are done (only the
// one we made: another waiter's request stays).
bool LockBase(MsgArea& area, SharedFile& info, bool& madeUnlockRequest) {
  madeUnlockRequest = false;
  if (SharedTryLock(info, kHudsonLockOffset, 1)) return true;
  SharedFile request;
  if (SharedCreateNew(request, DosCreateName(area.location + kHudsonUnlockFile))) {
    madeUnlockRequest = true;
    SharedClose(request);
  }
  if (SharedLock(info, kHudsonLockOffset, 1)) return true;
  FailOpen(area, "lock MSGINFO.BBS");
  if (madeUnlockRequest) SharedRemove(DosResolve(area.location + kHudsonUnlockFile));  // we no longer wait
  madeUnlockRequest = false;
  return false;
}

void UnlockBase(MsgArea& area, SharedFile& info, bool madeUnlockRequest) {
  if (madeUnlockRequest) SharedRemove(DosResolve(area.location + kHudsonUnlockFile));
  SharedUnlock(info, kHudsonLockOffset, 1);
}

// A base that holds nothing yet: MSGINFO.BBS shorter than its record (or
// missing) and every other file empty or missing. Also what a creation cut
// short by a crash leaves, so it is simply done again.
bool IsUnbuilt(const std::string& dir) {
  int64_t info = SizeIfThere(DosResolve(dir + kHudsonFiles[kHudInfo]));
  if (info >= static_cast<int64_t>(kHudsonInfoSize)) return false;
  for (int i = kHudIdx; i <= kHudTxt; ++i)
    if (SizeIfThere(DosResolve(dir + kHudsonFiles[i])) > 0) return false;
  return true;
}

// Creates the five files of an empty base in an existing directory, under
// the base's lock: MSGINFO.BBS all zero, the others empty.
bool CreateBase(MsgArea& area) {
  const std::string& dir = area.location;
  SharedFile info;
  std::string infoPath = DosCreateName(dir + kHudsonFiles[kHudInfo]);
  if (!SharedCreateEmptyIfMissing(infoPath) || !SharedOpen(info, infoPath, true))
    return FailOpen(area, "create " + infoPath);
  bool madeRequest = false;
  if (!LockBase(area, info, madeRequest)) {
    SharedClose(info);
    return false;
  }
  bool ok = true;
  if (IsUnbuilt(dir)) {  // not made by another node meanwhile
    for (int i = kHudIdx; i <= kHudTxt && ok; ++i) {
      std::string path = DosCreateName(dir + kHudsonFiles[i]);
      if (!SharedCreateEmptyIfMissing(path)) ok = FailOpen(area, "create " + path);
    }
    uint8_t zero[kHudsonInfoSize] = {};
    if (ok && (!SharedWriteAt(info, 0, zero, sizeof zero) || !SharedSync(info)))
      ok = FailOpen(area, "write " + infoPath);
  }
  UnlockBase(area, info, madeRequest);
  SharedClose(info);
  return ok;
}

}  // namespace

bool HudsonOpen(MsgArea& area) {
  if (!DosIsDirectory(area.location)) {
    area.failure = "no directory " + area.location;
    return false;
  }
  if (IsUnbuilt(area.location) && !CreateBase(area)) return false;
  area.files.resize(5);
  for (int i = 0; i < 5; ++i) {
    std::string path = DosResolve(area.location + kHudsonFiles[i]);
    if (!SharedOpen(area.files[i], path, true)) return FailOpen(area, "open " + path);
  }
  return true;
}

int HudsonAppend(MsgArea& area) {
  SharedFile& info = area.files[kHudInfo];
  bool madeRequest = false;
  if (!LockBase(area, info, madeRequest)) return kMsgLockFailed;
  int rc = AppendLocked(area);
  UnlockBase(area, info, madeRequest);
  return rc;
}
