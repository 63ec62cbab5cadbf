// Slot writes as one transaction, and the generations of the history.
#include "doorkit/history.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "doorkit/keeptext.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/storefile.h"
#include "platform/uploadlock.h"

namespace {

constexpr int kDirMode = 0700;
constexpr int kFileMode = 0600;
constexpr int kLockPollMs = 20;
const std::string kCrLf = "\r\n";
const std::string kSaidMark = "  Said:\r\n";
// Generation directories have names made of digits, so this prefix lets the clean-up pick out
// staging directories alone.
constexpr const char* kStagingPrefix = ".new-";
constexpr const char* kLockedText = "the message files are locked by another program";

std::string Now() { return DateTimeText(ClockNow()); }

// Pads to six digits, so 7 becomes "000007"; the result has no trailing slash.
std::string GenerationDir(long number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%06ld", number);
  return HistoryDirectory() + buf;
}

std::string SlotFileName(int slot, bool ansi) { return std::to_string(slot) + (ansi ? ".ANS" : ".asc"); }

// An index field: no tabs, line ends or other control bytes.
std::string Field(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  return out;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  // Starting with one empty part makes the count separators plus one: "a," gives two parts and ""
  // gives one empty part. ParseHistoryLine relies on this for its field count.
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

bool ParseNumber(const std::string& s, long& v) {
  // Nine digits fit even a 32-bit long, so strtol cannot overflow. Signs and blanks are refused by
  // the digit test.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  v = std::strtol(s.c_str(), nullptr, 10);
  return true;
}

// Waits for the slot lock. Held: true. A lock file that cannot be made at
// all (a read-only door directory) lets the write go on unlocked.
bool AcquireSlotLock(UploadLock& lock, void (*whileWaiting)()) {
  std::string path = DoorDirectory() + kSlotLockName;
  int64_t until = MonotonicMs() + kSlotLockWaitMs;
  for (;;) {
    UploadLockResult r = UploadLockTry(lock, path);
    if (r != kUploadLockBusy) return true;
    // The deadline is looked at after a try, so the lock is attempted at least once however short
    // the wait.
    if (MonotonicMs() >= until) return false;
    // Runs about once per poll while the lock is still held elsewhere; a null pointer means
    // nothing to do meanwhile.
    if (whileWaiting) whileWaiting();
    SleepMs(kLockPollMs);
  }
}

// Rewrites the whole index from the list, and publishes it only when staging succeeded.
bool WriteIndex(const std::vector<HistoryEntry>& entries, std::string& why) {
  std::string text;
  for (const HistoryEntry& e : entries) text += FormatHistoryLine(e) + "\n";
  StagedFile f;
  return StoreStage(f, HistoryDirectory() + kHistoryIndexName, text, why, kFileMode) && StorePublish(f, why);
}

// Stores one generation: its files in a private directory renamed into
// place, then the index line; generations past the last kHistoryKeep go.
bool StoreGeneration(HistoryEntry& e, const std::vector<SlotMessage>& msgs, std::string& why) {
  std::string dir = HistoryDirectory();
  // HistoryDirectory ends in a slash, which is taken off here because the paths below add their
  // own.
  dir.pop_back();
  if (!StoreMakeDirectory(dir, kDirMode, why)) return false;
  std::vector<HistoryEntry> entries = ReadHistory();
  // The number passed in counts only for an empty history; otherwise it is one past the newest.
  // Dropping old generations therefore never frees a number for reuse while the index holds later
  // ones.
  e.number = entries.empty() ? e.number : entries.back().number + 1;
  // Under the lock nobody else stages: a staging directory now was left by a crash.
  for (const std::string& name : DosListDirectory(dir))
    if (name.rfind(kStagingPrefix, 0) == 0) StoreRemoveTree(dir + "/" + name);
  // Staging inside the history directory lets the finished generation move into place by a rename
  // next to it.
  std::string staging = StoreMakeTempDirectory(dir + "/" + kStagingPrefix, why);
  if (staging.empty()) return false;
  for (const SlotMessage& m : msgs) {
    if ((m.hasAns && !StoreCreateNew(staging + "/" + SlotFileName(m.slot, true), m.ans, kFileMode, why)) ||
        (m.hasAsc && !StoreCreateNew(staging + "/" + SlotFileName(m.slot, false), m.asc, kFileMode, why))) {
      StoreRemoveTree(staging);
      return false;
    }
  }
  std::string target = GenerationDir(e.number);
  StoreRemoveTree(target);   // a leftover of a run that died before its index line
  if (!StoreRename(staging, target, why)) {
    StoreRemoveTree(staging);
    return false;
  }
  entries.push_back(e);
  std::vector<long> gone;
  // Entries run from oldest to newest, so the front goes first. The directories are only noted
  // here, since the index on disk still lists them.
  while (entries.size() > static_cast<size_t>(kHistoryKeep)) {
    gone.push_back(entries.front().number);
    entries.erase(entries.begin());
  }
  // If the index cannot be written, the new directory goes again and the old generations stay
  // untouched, matching the old index.
  if (!WriteIndex(entries, why)) {
    StoreRemoveTree(target);
    return false;
  }
  // Removed only once the new index no longer names them; the other way round, a failure between
  // the steps would leave entries without files.
  for (long n : gone) StoreRemoveTree(GenerationDir(n));
  return true;
}

// The files that stand in the slots now, read before the first recorded
// save so the message they hold can be put back.
void StoreFoundGeneration(const std::vector<SlotMessage>& msgs, const std::string& node, std::string& why) {
  // Once the index has an entry, the slots' earlier contents are not recorded again.
  if (!ReadHistory().empty()) return;
  std::vector<SlotMessage> found;
  for (const SlotMessage& m : msgs) {
    SlotMessage f;
    f.slot = m.slot;
    std::string err;
    f.hasAns = StoreReadFile(DosResolve(m.base + ".ANS"), f.ans, err);
    f.hasAsc = StoreReadFile(DosResolve(m.base + ".asc"), f.asc, err);
    if (f.hasAns || f.hasAsc) found.push_back(f);
  }
  if (found.empty()) return;
  HistoryEntry e;
  // Kept as it is, because the history is known to be empty here; the save that follows then
  // becomes generation 1.
  e.number = 0;
  e.when = Now();
  e.node = node;
  e.how = kHowBefore;
  for (const SlotMessage& f : found) {
    e.slots.push_back(f.slot);
    if (e.firstLine.empty() && f.hasAsc) e.firstLine = FirstMessageLine(f.asc);
  }
  // The result is not tested: failing to keep the old message does not stop the save, and the
  // reason reaches the caller through why.
  StoreGeneration(e, found, why);
}

}  // namespace

std::string HistoryDirectory() { return DoorDirectory() + kHistoryDirName + "/"; }

std::string PlainText(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Skips a whole ANSI sequence up to its final byte, so "\x1B[1;31mHi" gives "Hi". An
    // unfinished sequence swallows the rest of the text. An ESC without "[" loses only itself, as
    // a control byte.
    if (c == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
      continue;
    }
    if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
  }
  size_t end = out.find_last_not_of(' ');
  return end == std::string::npos ? "" : out.substr(0, end + 1);
}

std::string FirstMessageLine(const std::string& asc) {
  // With the mark present the search starts after it, so header lines above are not taken for the
  // message; without it the whole text is searched.
  size_t said = asc.find(kSaidMark);
  std::vector<std::string> lines = Split(said == std::string::npos ? asc : asc.substr(said + kSaidMark.size()), '\n');
  for (const std::string& raw : lines) {
    std::string line = PlainText(raw);
    bool letters = false;
    // Only ASCII letters and digits count, so a line of dashes or high-byte drawing characters is
    // passed over.
    for (unsigned char c : line) letters = letters || (c < 0x80 && std::isalnum(c));
    if (letters) return line;
  }
  return "";
}

// The order of the eight fields must match the indexes in ParseHistoryLine. Field keeps tabs and
// line ends out of the texts, so they cannot shift the columns.
std::string FormatHistoryLine(const HistoryEntry& e) {
  std::string slots;
  for (int s : e.slots) slots += (slots.empty() ? "" : ",") + std::to_string(s);
  return std::to_string(e.number) + "\t" + Field(e.when) + "\t" + Field(e.node) + "\t" + Field(e.caller) + "\t" +
         Field(e.location) + "\t" + Field(e.how) + "\t" + slots + "\t" + Field(e.firstLine);
}

bool ParseHistoryLine(const std::string& line, HistoryEntry& e) {
  std::vector<std::string> f = Split(line, '\t');
  // On false the entry may be partly filled, so callers must discard it.
  if (f.size() != 8 || !ParseNumber(f[0], e.number)) return false;
  e.when = f[1];
  e.node = f[2];
  e.caller = f[3];
  e.location = f[4];
  e.how = f[5];
  e.firstLine = f[7];
  e.slots.clear();
  // An empty slot field yields one empty part, which ParseNumber refuses, so a line without slots
  // is rejected.
  for (const std::string& s : Split(f[6], ',')) {
    long v = 0;
    if (!ParseNumber(s, v) || v < 1 || v > kSlotCount) return false;
    e.slots.push_back(static_cast<int>(v));
  }
  return true;
}

std::vector<HistoryEntry> ReadHistory() {
  std::vector<HistoryEntry> out;
  std::string text, why;
  // An index that cannot be read counts as an empty history.
  if (!StoreReadFile(HistoryDirectory() + kHistoryIndexName, text, why)) return out;
  for (const std::string& line : Split(text, '\n')) {
    HistoryEntry e;
    // Keeps numbers strictly rising: after 5, a second 5 or a 4 is dropped. StoreGeneration
    // depends on the last entry being the highest and the first the oldest. The empty part after
    // the final line end fails to parse.
    if (ParseHistoryLine(line, e) && (out.empty() || e.number > out.back().number)) out.push_back(e);
  }
  return out;
}

// Gives back contents and slot numbers but does not set base, from which WriteMessageSlots builds
// its paths.
bool LoadGeneration(const HistoryEntry& e, std::vector<SlotMessage>& msgs, std::string& why) {
  msgs.clear();
  std::string dir = GenerationDir(e.number) + "/";
  for (int slot : e.slots) {
    SlotMessage m;
    m.slot = slot;
    std::string err;
    m.hasAns = StoreReadFile(dir + SlotFileName(slot, true), m.ans, err);
    m.hasAsc = StoreReadFile(dir + SlotFileName(slot, false), m.asc, why);
    // Either file alone is enough for a slot; with neither, loading stops, and msgs holds just the
    // slots read before.
    if (!m.hasAns && !m.hasAsc) {
      why = dir + SlotFileName(slot, true) + ": " + err;
      return false;
    }
    // A restored text file is marked for writing, so that WriteMessageSlots puts it back along
    // with the .ANS.
    m.writeAsc = m.hasAsc;
    msgs.push_back(m);
  }
  return true;
}

// Takes the lock, keeps what the slots held, stages every file, publishes them, then records the
// generation. The author's number, time and slots are filled in here; the caller supplies the
// rest. msgs may gain .asc contents read from disk.
SlotWriteResult WriteMessageSlots(std::vector<SlotMessage>& msgs, HistoryEntry author, void (*whileWaiting)()) {
  SlotWriteResult r;
  UploadLock lock;
  if (!AcquireSlotLock(lock, whileWaiting)) {
    r.why = kLockedText;
    if (!msgs.empty()) {
      r.failedSlot = msgs.front().slot;
      r.failedFile = msgs.front().base + ".ANS";
    }
    return r;
  }
  StoreFoundGeneration(msgs, author.node, r.historyTrouble);

  // Every temporary file first; a single failure leaves every slot as it was.
  std::vector<StagedFile> staged;
  for (const SlotMessage& m : msgs) {
    // Part 0 is the .ANS and part 1 the .asc; after the first failure nothing more is staged.
    for (int part = 0; part < 2 && r.failedSlot == 0; ++part) {
      bool ansi = part == 0;
      if (ansi ? !m.hasAns : !m.writeAsc) continue;
      std::string path = m.base + (ansi ? ".ANS" : ".asc");
      StagedFile f;
      if (StoreStage(f, path, ansi ? m.ans : m.asc, r.why)) {
        staged.push_back(f);
      } else {
        r.failedSlot = m.slot;
        r.failedFile = path;
      }
    }
  }
  if (r.failedSlot != 0) {
    for (StagedFile& f : staged) StoreDiscard(f);
    UploadLockRelease(lock);
    return r;
  }
  for (StagedFile& f : staged) {
    std::string why;
    // A failed publish does not stop the remaining ones, but only the first failure is reported.
    if (!StorePublish(f, why) && r.failedSlot == 0) {
      r.failedFile = f.target;
      r.why = why;
      for (const SlotMessage& m : msgs)
        if (DosCreateName(m.base + ".ANS") == f.target || DosCreateName(m.base + ".asc") == f.target)
          r.failedSlot = m.slot;
      // No slot matched the target, yet failedSlot must not stay 0, since that would count as
      // saved.
      if (r.failedSlot == 0) r.failedSlot = -1;
    }
  }
  r.saved = r.failedSlot == 0;

  if (r.saved) {
    for (SlotMessage& m : msgs) {
      if (m.writeAsc) continue;
      std::string err;
      m.hasAsc = StoreReadFile(DosResolve(m.base + ".asc"), m.asc, err);   // what stands beside the new .ANS
    }
    author.when = Now();
    author.slots.clear();
    for (const SlotMessage& m : msgs) author.slots.push_back(m.slot);
    author.number = 1;
    std::string why;
    // The slots are already written, so trouble with the history leaves saved true and is reported
    // separately.
    if (!msgs.empty() && StoreGeneration(author, msgs, why)) r.generation = author.number;
    else if (!msgs.empty()) r.historyTrouble = why;
  }
  // Held until the history is done, because StoreGeneration removes every staging directory it
  // finds and would otherwise delete one still in use.
  UploadLockRelease(lock);
  return r;
}
