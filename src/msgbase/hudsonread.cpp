// Reading a Hudson base back and checking its invariants.
#include "msgbase/hudsonread.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "msgbase/formats.h"
#include "msgbase/hudson.h"
#include "platform/dosfile.h"

namespace {

// Reads a whole Hudson base into memory and rebuilds its messages while testing that the five
// files agree with one another. CheckHudsonBase settles the file sizes first and stops if records
// cannot be paired, then walks the index, header and name records in step, and finally compares
// MSGINFO's counters with its own count. Traces of an interrupted append become notes,
// contradictions become errors or warnings. At does no bounds check, so its callers must first
// establish that the offset lies inside the data.
const uint8_t* At(const std::string& data, size_t off) {
  return reinterpret_cast<const uint8_t*>(data.data()) + off;
}

// A string that ends too early counts as not digits, so the caller need not check the length
// first.
bool IsDigits(const std::string& s, size_t pos, size_t n) {
  for (size_t i = pos; i < pos + n; ++i)
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  return true;
}
// Expects two digits at pos; the validators run IsDigits earlier in the same && chain.
int Num2(const std::string& s, size_t pos) { return (s[pos] - '0') * 10 + (s[pos + 1] - '0'); }

bool ValidPostTime(const std::string& t) {
  return t.size() == 5 && IsDigits(t, 0, 2) && t[2] == ':' && IsDigits(t, 3, 2) && Num2(t, 0) <= 23 &&
         Num2(t, 3) <= 59;
}
bool ValidPostDate(const std::string& d) {
  return d.size() == 8 && IsDigits(d, 0, 2) && d[2] == '-' && IsDigits(d, 3, 2) && d[5] == '-' &&
         IsDigits(d, 6, 2) && Num2(d, 0) >= 1 && Num2(d, 0) <= 12 && Num2(d, 3) >= 1 && Num2(d, 3) <= 31;
}

// What is wrong with MSGINFO's counters for the first `counted` active messages.
std::vector<std::string> HudsonCounterErrors(const std::string& info, const std::vector<uint32_t>& nums,
                                             const std::vector<int>& boards, size_t counted) {
  std::vector<std::string> errors;
  uint16_t low = GetU16(At(info, 0)), high = GetU16(At(info, 2)), total = GetU16(At(info, 4));
  // Looking up a board without messages creates a zero entry, so the loop over 1 to 200 also
  // catches a counter that should be 0.
  std::map<int, uint32_t> perBoard;
  uint32_t lowest = 0;
  for (size_t i = 0; i < counted; ++i) {
    perBoard[boards[i]]++;
    if (nums[i] > high)
      errors.push_back("message " + std::to_string(nums[i]) + " above HighMsg " + std::to_string(high));
    if (i == 0 || nums[i] < lowest) lowest = nums[i];
  }
  if (total != counted)
    errors.push_back("TotalMsgs " + std::to_string(total) + ", active messages " + std::to_string(counted));
  for (int b = 1; b <= 200; ++b) {
    // Board 1 lies at offset 6 and board 200 at 404, which ends exactly at the 406-byte record
    // size.
    uint16_t a = GetU16(At(info, 6 + 2 * (b - 1)));
    if (a != perBoard[b])
      errors.push_back("ActiveMsgs of board " + std::to_string(b) + " is " + std::to_string(a) + ", counted " +
                       std::to_string(perBoard[b]));
  }
  // Only a LowMsg that is too high is reported. With 5 as the lowest message, 3 or 0 passes and 7
  // is an error.
  if (low != 0 && counted > 0 && low > lowest)
    errors.push_back("LowMsg " + std::to_string(low) + " above the lowest message " + std::to_string(lowest));
  return errors;
}

}  // namespace

// Board 0 returns the messages of all boards. Another value narrows r.messages alone, since the
// checks and counters need the whole base.
void CheckHudsonBase(const std::string& dir, int board, BaseReport& r) {
  r.format = MsgFormat::Hudson;
  std::string d = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  std::string data[5];
  for (int i = 0; i < 5; ++i) {
    if (!DosReadWhole(DosResolve(d + kHudsonFiles[i]), data[i])) {
      r.errors.push_back(std::string(kHudsonFiles[i]) + " cannot be read");
      return;
    }
  }
  // The counters are read at fixed offsets, so no other size can be worked with, and MSGINFO is
  // left out of the trimming below.
  if (data[kHudInfo].size() != kHudsonInfoSize) {
    r.errors.push_back("MSGINFO.BBS is not 406 bytes");
    return;
  }
  // Part of one record at the end is a write that a crash cut short: readers
  // see only the whole records before it, and so does this check.
  for (int i = kHudIdx; i <= kHudTxt; ++i) {
    // Ten bytes of MSGIDX, for example, leave 1 over, and the three whole 3-byte records are kept.
    size_t torn = data[i].size() % kHudsonRecordSize[i];
    if (torn == 0) continue;
    r.notes.push_back("torn record of " + std::to_string(torn) + " bytes at the end of " + kHudsonFiles[i] +
                      " (interrupted append)");
    data[i].resize(data[i].size() - torn);
  }
  const std::string &info = data[kHudInfo], &idx = data[kHudIdx], &to = data[kHudToIdx],
                    &hdr = data[kHudHdr], &txt = data[kHudTxt];
  size_t count = idx.size() / kHudsonIdxSize;
  size_t toCount = to.size() / kHudsonToIdxSize, hdrCount = hdr.size() / kHudsonHdrSize;
  uint16_t high = GetU16(At(info, 2));
  // The record loop uses count to index all three files, so it may go on only if each holds at
  // least that many records. One extra header is tolerated and never visited.
  if (toCount != count || hdrCount != count) {
    // An append that died before MSGIDX leaves one MSGHDR record more (and
    // perhaps one MSGTOIDX record), numbered above HighMsg: not yet counted.
    bool interrupted = hdrCount == count + 1 && (toCount == count || toCount == count + 1) &&
                       GetU16(At(hdr, count * kHudsonHdrSize + kHhMsgNum)) > high;
    if (interrupted)
      r.notes.push_back("unreferenced record after the last MSGIDX record (interrupted append)");
    else {
      r.errors.push_back("MSGIDX " + std::to_string(count) + ", MSGTOIDX " + std::to_string(toCount) +
                         ", MSGHDR " + std::to_string(hdrCount) + " records");
      return;
    }
  }
  uint16_t total = GetU16(At(info, 4));
  r.activeCounter = total;
  r.highCounter = high;
  int64_t blocks = static_cast<int64_t>(txt.size() / kHudsonBlockSize);

  // Runs parallel to activeBoards, one entry in each per active record, because
  // HudsonCounterErrors reads both with the same index.
  std::vector<uint32_t> activeNums;  // in record order
  std::vector<int> activeBoards;
  std::vector<TextRange> ranges;
  std::set<uint32_t> seen;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* x = At(idx, i * kHudsonIdxSize);
    const uint8_t* h = At(hdr, i * kHudsonHdrSize);
    const uint8_t* t = At(to, i * kHudsonToIdxSize);
    std::string where = "record " + std::to_string(i) + ": ";
    uint16_t xnum = GetU16(x);
    uint16_t hnum = GetU16(h + kHhMsgNum);
    uint8_t attr = h[kHhMsgAttr];
    bool deleted = xnum == kHudsonDeletedNum;
    // If the two marks disagree, it is unclear whether the record is active, so it is neither
    // checked further nor counted.
    if (deleted != ((attr & kHudDeleted) != 0)) {
      r.errors.push_back(where + "MSGIDX deleted mark and MsgAttr bit 0 disagree");
      continue;
    }
    for (size_t off : {kHhPostTime, kHhPostDate, kHhWhoTo, kHhWhoFrom, kHhSubject}) {
      // These capacities must match the ones the fields are written with. GetPascal would cut an
      // overlong length silently, so the raw length byte is tested here.
      size_t cap = off == kHhPostTime ? 5 : off == kHhPostDate ? 8 : off == kHhSubject ? 72 : 35;
      if (h[off] > cap) r.errors.push_back(where + "string length above its capacity");
    }
    if (t[0] > 35) r.errors.push_back(where + "MSGTOIDX length above 35");
    std::string toName = GetPascal(t, 35);
    // Deleted records stop here: their MSGIDX number is only the mark FFFFh, and they must not
    // enter the active counts.
    if (deleted) {
      if (toName != "* Deleted *") r.warnings.push_back(where + "deleted record without \"* Deleted *\"");
      continue;
    }
    if (xnum != hnum) r.errors.push_back(where + "MSGIDX and MSGHDR numbers differ");
    if (hnum < 1 || hnum > kHudsonMaxNum) r.errors.push_back(where + "number outside 1..32767");
    if (x[2] != h[kHhBoard]) r.errors.push_back(where + "MSGIDX and MSGHDR boards differ");
    if (h[kHhBoard] < 1 || h[kHhBoard] > 200) r.errors.push_back(where + "board outside 1..200");
    std::string whoTo = GetPascal(h + kHhWhoTo, 35);
    // A received message may carry "* Received *" in MSGTOIDX instead of the name, but only if its
    // header has the received bit.
    if (toName != whoTo && !((attr & kHudReceived) && toName == "* Received *"))
      r.errors.push_back(where + "MSGTOIDX does not match WhoTo");
    if (!seen.insert(hnum).second) r.errors.push_back(where + "number " + std::to_string(hnum) + " used twice");
    // Compares with the previous active record only. After 5, 9 a 7 brings this warning alone; a
    // second 9 is also a duplicate.
    if (!activeNums.empty() && hnum <= activeNums.back())
      r.warnings.push_back(where + "numbers not ascending in record order");
    std::string postTime = GetPascal(h + kHhPostTime, 5), postDate = GetPascal(h + kHhPostDate, 8);
    if (!ValidPostTime(postTime)) r.errors.push_back(where + "PostTime is not HH:MM");
    if (!ValidPostDate(postDate)) r.errors.push_back(where + "PostDate is not MM-DD-YY");
    // Widened to 64 bits so that the sum cannot wrap: start 65535 with 2 blocks gives 65537, not
    // 1.
    int64_t start = GetU16(h + kHhStartBlock), n = GetU16(h + kHhNumBlocks);
    std::string text;
    // Such a message stays in the report, but with no text lines.
    if (start + n > blocks) {
      r.errors.push_back(where + "text blocks beyond MSGTXT.BBS");
    } else {
      // The end is exclusive, so messages in adjoining blocks share a boundary value without
      // sharing a block.
      if (n > 0) ranges.push_back({static_cast<uint64_t>(start), static_cast<uint64_t>(start + n), hnum});
      for (int64_t b = start; b < start + n; ++b) {
        const uint8_t* blk = At(txt, static_cast<size_t>(b) * kHudsonBlockSize);
        // A full block holds 255 bytes after its length byte, so 600 bytes of text are stored as
        // 255, 255 and 90. Only the last may be shorter.
        if (b + 1 < start + n && blk[0] != 255) r.warnings.push_back(where + "short text block before the last");
        text.append(reinterpret_cast<const char*>(blk + 1), blk[0]);
      }
    }
    // Must come before the board filter, because MSGINFO counts the messages of every board.
    activeNums.push_back(hnum);
    activeBoards.push_back(h[kHhBoard]);
    if (board != 0 && h[kHhBoard] != board) continue;
    StoredMessage m;
    m.number = hnum;
    m.board = h[kHhBoard];
    m.from = GetPascal(h + kHhWhoFrom, 35);
    m.to = whoTo;
    m.subject = GetPascal(h + kHhSubject, 72);
    m.date = postDate;
    m.time = postTime;
    // MsgAttr fills the low byte and NetAttr the next one: 08h and 01h give 0108h.
    m.attr = attr | static_cast<uint32_t>(h[kHhNetAttr]) << 8;
    m.orig = {h[kHhOrigZone], GetU16(h + kHhOrigNet), GetU16(h + kHhOrigNode), 0};
    m.dest = {h[kHhDestZone], GetU16(h + kHhDestNet), GetU16(h + kHhDestNode), 0};
    m.lines = SplitStoredText(text);
    r.messages.push_back(m);
  }
  CheckTextOverlaps(ranges, r.errors);

  // Counters. Records numbered above HighMsg at the very end are an append
  // that died before MSGINFO was rewritten, if the counters hold without them.
  size_t counted = activeNums.size();
  while (counted > 0 && activeNums[counted - 1] > high) --counted;
  std::vector<std::string> counterErrors = HudsonCounterErrors(info, activeNums, activeBoards, counted);
  if (counted < activeNums.size() && counterErrors.empty()) {
    r.notes.push_back(std::to_string(activeNums.size() - counted) +
                      " newest message(s) not yet in MSGINFO.BBS (interrupted append)");
  } else if (counted < activeNums.size()) {
    // The counters do not fit even without the newest records, so an interrupted append does not
    // explain them. They are judged again against all active messages.
    counterErrors = HudsonCounterErrors(info, activeNums, activeBoards, activeNums.size());
  }
  r.errors.insert(r.errors.end(), counterErrors.begin(), counterErrors.end());

  // These files are optional, so one that cannot be read is passed over.
  for (const char* q : {"ECHOMAIL.BBS", "NETMAIL.BBS"}) {
    std::string qdata;
    if (!DosReadWhole(DosResolve(d + q), qdata)) continue;
    if (qdata.size() % 2) r.errors.push_back(std::string(q) + " has an odd size");
    // Entries are two-byte record indexes counted from 0, so with 3 records the highest valid one
    // is 2. The loop condition leaves out an odd last byte.
    for (size_t i = 0; i + 1 < qdata.size(); i += 2)
      if (GetU16(At(qdata, i)) >= count) r.errors.push_back(std::string(q) + " entry beyond the records");
  }
}
