// Reading a JAM area back and checking its invariants.
#include "msgbase/jamread.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "msgbase/formats.h"
#include "msgbase/jam.h"
#include "platform/dosfile.h"

namespace {

// No bounds check happens here, so callers first prove that the offset and the field behind it lie
// inside data.
const uint8_t* At(const std::string& data, size_t off) {
  return reinterpret_cast<const uint8_t*>(data.data()) + off;
}

// Subfields of one header; false when they do not tile `len` bytes exactly.
bool SplitSubfields(const uint8_t* p, uint64_t len, std::vector<std::pair<uint16_t, std::string>>& out) {
  uint64_t at = 0;
  while (at < len) {
    // Both tests subtract from what is left instead of adding to at, so a huge stored length
    // cannot wrap. With len 20 and at 0, a data length of 12 fits exactly and 13 is refused.
    if (len - at < 8) return false;
    uint16_t id = GetU16(p + at);
    uint64_t n = GetU32(p + at + 4);
    if (n > len - at - 8) return false;
    out.emplace_back(id, std::string(reinterpret_cast<const char*>(p + at + 8), n));
    at += 8 + n;
  }
  return true;
}

// Address subfield text "zone:net/node[.point][@domain]".
FidoAddress ParseStoredAddress(const std::string& s) {
  FidoAddress a;
  unsigned z = 0, n = 0, f = 0, p = 0;
  // Three matched numbers are enough because the point is optional: "2:50/10" gives 3 and leaves p
  // at 0, "2:50/10.5" gives 4. A domain after them is ignored, and text that does not match leaves
  // the address all zero.
  if (std::sscanf(s.c_str(), "%u:%u/%u.%u", &z, &n, &f, &p) >= 3) {
    a.zone = static_cast<uint16_t>(z);
    a.net = static_cast<uint16_t>(n);
    a.node = static_cast<uint16_t>(f);
    a.point = static_cast<uint16_t>(p);
  }
  return a;
}

}  // namespace

// Findings are collected in r and do not stop the check, except where later reads would have
// nothing to stand on. A message with a broken structure is reported and skipped, and the loop
// goes on with the next record.
void CheckJamBase(const std::string& basePath, BaseReport& r) {
  r.format = MsgFormat::Jam;
  std::string jhr, jdt, jdx, jlr;
  if (!DosReadWhole(DosResolve(basePath + ".jhr"), jhr)) r.errors.push_back(".jhr cannot be read");
  if (!DosReadWhole(DosResolve(basePath + ".jdt"), jdt)) r.errors.push_back(".jdt cannot be read");
  if (!DosReadWhole(DosResolve(basePath + ".jdx"), jdx)) r.errors.push_back(".jdx cannot be read");
  // Expects r.errors to be empty on entry, since an older entry would end the check here too.
  if (!r.errors.empty()) return;
  if (!DosReadWhole(DosResolve(basePath + ".jlr"), jlr))
    r.warnings.push_back(".jlr is missing (tossers re-create such an area)");
  // The size test must come first: it keeps memcmp and the reads of the area header fields below
  // inside the data.
  if (jhr.size() < kJamAreaHeaderSize || std::memcmp(jhr.data(), "JAM\0", 4) != 0) {
    r.errors.push_back(".jhr has no JAM area header");
    return;
  }
  uint32_t base = GetU32(At(jhr, kJaBaseMsgNum));
  uint32_t active = GetU32(At(jhr, kJaActiveMsgs));
  r.activeCounter = active;
  r.modCounter = GetU32(At(jhr, kJaModCounter));
  if (base < 1) r.errors.push_back("BaseMsgNum is 0");
  // Part of one record at the end of .jdx, or a header cut short after the
  // last indexed one, is a write that a crash cut short: readers never reach it.
  // (A torn index record that ActiveMsgs already counts is damage instead.)
  if (size_t torn = jdx.size() % kJamIdxSize) {
    // With 20 bytes there are 2 whole records and 4 torn bytes. ActiveMsgs up to 2 makes this a
    // note, 3 makes it an error.
    if (active > jdx.size() / kJamIdxSize)
      r.errors.push_back(".jdx size is not a multiple of 8");
    else
      r.notes.push_back("torn record of " + std::to_string(torn) + " bytes at the end of .jdx (interrupted append)");
    jdx.resize(jdx.size() - torn);
  }
  if (jlr.size() % kJamLastReadSize) r.errors.push_back(".jlr size is not a multiple of 16");
  // The highest header offset in the index, wherever its record stands. It stays 0 when no record
  // names a header, so a break anywhere in the walk below then counts as a torn tail.
  uint64_t lastIndexed = 0;
  for (size_t i = 0; i + kJamIdxSize <= jdx.size(); i += kJamIdxSize) {
    uint32_t off = GetU32(At(jdx, i + 4));
    if (off != kJamNone && off > lastIndexed) lastIndexed = off;
  }

  // Every header in .jhr, walked from the area header to the end.
  uint64_t pos = kJamAreaHeaderSize;
  // Each step moves on by at least the 76 bytes of a fixed header, so the walk ends even on
  // damaged lengths.
  while (pos < jhr.size()) {
    std::string broken;
    uint64_t next = 0;
    if (jhr.size() - pos < kJamMsgHeaderSize || std::memcmp(jhr.data() + pos, "JAM\0", 4) != 0) {
      broken = "no message header at .jhr offset " + std::to_string(pos);
    } else {
      next = pos + kJamMsgHeaderSize + GetU32(At(jhr, pos + kJmSubfieldLen));
      if (next > jhr.size()) broken = "message header at .jhr offset " + std::to_string(pos) + " runs past the end";
    }
    if (!broken.empty()) {
      // With the last indexed header at 1024 and its end at 1124, garbage at 1124 is only a note,
      // while a bad header at 1024 itself is an error.
      if (pos > lastIndexed)
        r.notes.push_back("torn header at the end of .jhr (interrupted append): " + broken);
      else
        r.errors.push_back(broken);
      // The place of the next header follows from the length in this one, so the walk cannot go on
      // past a break.
      break;
    }
    pos = next;
  }

  std::vector<TextRange> ranges;
  std::set<uint32_t> offsets;
  uint32_t live = 0;
  size_t records = jdx.size() / kJamIdxSize;
  for (size_t i = 0; i < records; ++i) {
    uint32_t userCrc = GetU32(At(jdx, i * 8)), off = GetU32(At(jdx, i * 8 + 4));
    // Both fields must be kJamNone, because an empty receiver name also has that CRC. A skipped
    // record still uses up its message number, which is counted from its position.
    if (userCrc == kJamNone && off == kJamNone) continue;
    uint32_t num = base + static_cast<uint32_t>(i);
    std::string where = "message " + std::to_string(num) + ": ";
    // Widened to 64 bits, since an offset near 4 GB plus the header size would wrap in 32 and
    // pass.
    if (off < kJamAreaHeaderSize || static_cast<uint64_t>(off) + kJamMsgHeaderSize > jhr.size()) {
      r.errors.push_back(where + "header offset outside .jhr");
      continue;
    }
    const uint8_t* h = At(jhr, off);
    uint64_t subLen = GetU32(h + kJmSubfieldLen);
    if (off + kJamMsgHeaderSize + subLen > jhr.size()) {
      r.errors.push_back(where + "subfields run past the end of .jhr");
      continue;
    }
    if (std::memcmp(h, "JAM\0", 4) != 0 || GetU16(h + kJmRevision) != 1) {
      r.errors.push_back(where + "bad header signature or revision");
      continue;
    }
    // The message is still checked and counted after this. Two records expect different numbers,
    // so at least one of them also fails the next test.
    if (!offsets.insert(off).second) r.errors.push_back(where + "header shared with another record");
    if (GetU32(h + kJmMessageNumber) != num) r.errors.push_back(where + "MessageNumber does not match its index");
    StoredMessage m;
    m.number = num;
    if (!SplitSubfields(h + kJamMsgHeaderSize, subLen, m.subfields)) {
      r.errors.push_back(where + "subfields do not tile SubfieldLen");
      continue;
    }
    uint64_t tOff = GetU32(h + kJmOffset), tLen = GetU32(h + kJmTxtLen);
    // This also guards the substr below, which throws when its start lies past the end.
    if (tOff + tLen > jdt.size()) {
      r.errors.push_back(where + "text beyond .jdt");
      continue;
    }
    m.attr = GetU32(h + kJmAttribute);
    m.attr2 = GetU32(h + kJmAttribute2);
    // Comes after the structural checks, so damage in a deleted message is still reported, but its
    // text range, contents and live count are left out.
    if (m.attr & kJamDeleted) continue;
    ++live;
    if (tLen > 0) ranges.push_back({tOff, tOff + tLen, num});
    m.dateWritten = GetU32(h + kJmDateWritten);
    std::string msgId;
    bool hasMsgId = false, attach = false, freq = false;
    // When an id is repeated, the last subfield wins for the single-valued fields.
    for (const auto& [id, data] : m.subfields) {
      switch (id) {
        case kJsSender: m.from = data; break;
        case kJsReceiver: m.to = data; break;
        case kJsSubject: m.subject = data; break;
        case kJsOAddress: m.orig = ParseStoredAddress(data); break;
        case kJsDAddress: m.dest = ParseStoredAddress(data); break;
        case kJsMsgId: msgId = data; hasMsgId = true; break;
        case kJsEnclosedFile: case 10: case kJsEnclosedWcard: case kJsEnclosedIndirect: attach = true; break;
        case kJsEnclosedFreq: freq = true; break;
        case kJsFtsKludge:
          // rfind with position 0 matches only at the start of the data, so these tags further
          // along are not reported.
          if (data.rfind("INTL", 0) == 0 || data.rfind("FMPT", 0) == 0 || data.rfind("TOPT", 0) == 0)
            r.errors.push_back(where + "INTL/FMPT/TOPT kept as a kludge subfield");
          break;
        default: break;
      }
      if ((id == kJsSender || id == kJsReceiver || id == kJsSubject || id == kJsMsgId) && data.size() > 100)
        r.warnings.push_back(where + "subfield " + std::to_string(id) + " longer than 100");
    }
    if (attach && !(m.attr & kJamFileAttach)) r.errors.push_back(where + "enclosed file without MSG_FILEATTACH");
    if (freq && !(m.attr & kJamFileRequest)) r.errors.push_back(where + "file request without MSG_FILEREQUEST");
    // AppendLocked takes the CRC over the same cut name that it stores, so the stored receiver is
    // enough to recompute it.
    uint32_t wantUser = m.to.empty() ? kJamNone : JamCrc(m.to);
    if (userCrc != wantUser) r.warnings.push_back(where + "index UserCRC does not match the receiver");
    uint32_t wantMsgId = hasMsgId ? JamCrc(msgId) : kJamNone;
    if (GetU32(h + kJmMsgIdCrc) != wantMsgId) r.warnings.push_back(where + "MSGIDcrc does not match MSGID");
    std::string text = jdt.substr(tOff, tLen);
    m.lines = SplitStoredText(text);
    for (const std::string& l : m.lines)
      if (IsKludge(l)) r.errors.push_back(where + "kludge line inside the text");
    r.messages.push_back(m);
  }
  CheckTextOverlaps(ranges, r.errors);
  // Only a warning, because AppendLocked recounts when the counter differs from the number of
  // index records. Messages skipped above for errors are not in live and can cause this too.
  if (active != live)
    r.warnings.push_back("ActiveMsgs " + std::to_string(active) + ", live messages " + std::to_string(live));
}
