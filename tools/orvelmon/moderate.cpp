// orvelmon history / show / restore / remove / unsent.
#include "moderate.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "config/config.h"
#include "doorkit/ansi.h"
#include "doorkit/history.h"
#include "doorkit/keeptext.h"
#include "nodes.h"
#include "platform/dosfile.h"
#include "platform/pcscreen.h"
#include "platform/renderer.h"
#include "platform/storefile.h"
#include "platform/terminal.h"

namespace {

// Works on the next-caller message through its recorded generations, and lists the texts the door
// kept. Restore and remove take nothing out of the history: both look up an older entry and give
// it to PutBack, which writes the message again and has it recorded as a new generation. OriginOf
// later reads back what they put into the how field, so this prefix and the number after it must
// keep their form.
constexpr const char* kRestoredPrefix = "restored ";
constexpr const char* kRestoreNode = "orvelmon";
constexpr char kEnterPrompt = 0x01;

int Fail(const std::string& why) {
  std::fprintf(stderr, "orvelmon: %s\n", why.c_str());
  return 1;
}

// Takes digits alone, so a sign or a space is refused. The limit of nine digits keeps std::stol in
// range even where long has 32 bits.
bool ParseNumber(const std::string& s, long& v) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  v = std::stol(s);
  return true;
}

// Takes the history to be in rising order, oldest first; HistoryCommand and RemoveCommand depend
// on that too.
std::string Range(const std::vector<HistoryEntry>& h) {
  return h.empty() ? "the history is empty"
                   : "the history holds " + std::to_string(h.front().number) + " to " + std::to_string(h.back().number);
}

// The generation named by `number`; false with the reason.
bool FindEntry(const std::vector<HistoryEntry>& h, const std::string& number, HistoryEntry& e, std::string& why) {
  long n = 0;
  if (!ParseNumber(number, n)) {
    why = "\"" + number + "\" is not a generation number";
    return false;
  }
  for (const HistoryEntry& x : h)
    if (x.number == n) {
      e = x;
      return true;
    }
  why = "there is no generation " + number + " (" + Range(h) + ")";
  return false;
}

// The generation whose message `e` holds: a restore holds an older one's.
long OriginOf(const HistoryEntry& e) {
  long n = 0;
  size_t len = std::strlen(kRestoredPrefix);
  // From "restored 11 (removed 12)" the rest is "11 (removed 12)", cut at the space to 11; a plain
  // "restored 11" is taken whole. Without a readable number the entry counts as its own origin.
  if (e.how.rfind(kRestoredPrefix, 0) == 0) {
    std::string rest = e.how.substr(len);
    if (ParseNumber(rest.substr(0, rest.find(' ')), n)) return n;
  }
  return e.number;
}

std::string SlotList(const std::vector<int>& slots) {
  std::string s;
  for (int x : slots) s += (s.empty() ? "" : ", ") + std::to_string(x);
  return s;
}

// Writes generation `e` back into its slots and records it as a new
// generation made by the sysop; one line says what was done.
int PutBack(const HistoryEntry& e, const std::string& how, const std::string& done) {
  std::vector<SlotMessage> msgs;
  std::string why;
  if (!LoadGeneration(e, msgs, why)) return Fail("generation " + std::to_string(e.number) + " cannot be read: " + why);
  std::vector<SlotMessage> named;
  std::vector<int> skipped;
  for (SlotMessage& m : msgs) {
    // Slots count from 1, the array from 0. The name comes from the present configuration, so the
    // message goes to the file the slot names now.
    m.base = gConfig.OutputFile[m.slot - 1].Text();
    if (m.base.empty()) skipped.push_back(m.slot);
    else named.push_back(m);
  }
  if (named.empty()) return Fail("none of the slots of generation " + std::to_string(e.number) + " is configured now");
  HistoryEntry author;
  author.node = kRestoreNode;
  author.caller = kSysopAuthor;
  author.how = how;
  author.firstLine = e.firstLine;
  SlotWriteResult r = WriteMessageSlots(named, author, nullptr);
  if (!r.saved)
    return Fail("slot " + std::to_string(r.failedSlot) + " (" + r.failedFile + ") not written: " + r.why +
                "; no slot was changed");
  std::vector<int> slots;
  for (const SlotMessage& m : named) slots.push_back(m.slot);
  std::string line = done + " in slot" + (slots.size() > 1 ? "s " : " ") + SlotList(slots);
  // The message is in place by now, so a history that could not be written is told in the line but
  // the exit code stays 0.
  if (r.generation >= 0) line += " (recorded as generation " + std::to_string(r.generation) + ")";
  else line += " (the history could not be written: " + r.historyTrouble + ")";
  if (!skipped.empty()) line += "; slot " + SlotList(skipped) + " is no longer configured";
  std::printf("%s.\n", line.c_str());
  return 0;
}

}  // namespace

bool ReadDoorConfig(std::string& why) {
  std::string path = DosResolve(ConfigPath());
  std::string data;
  if (!StoreReadFile(path, data, why)) {
    why = path + ": " + why;
    return false;
  }
  // A short file is filled up with zero bytes so that the copy does not read past its end; bytes
  // beyond the structure are ignored.
  if (data.size() < sizeof gConfig) data.resize(sizeof gConfig, '\0');
  std::memcpy(&gConfig, data.data(), sizeof gConfig);
  // Checked after the copy, so on false gConfig already holds the rejected contents and must not
  // be used.
  if (gConfig.Version() != ConfigVersion) {
    why = path + " is of another version; run orvelcfg";
    return false;
  }
  return true;
}

// Screen and interpreter are shared state, so both start afresh: a half-read sequence from an
// earlier drawing must not carry over. Text without the prompt byte is drawn whole.
void DrawMessage(const std::string& ans) {
  PcReset();
  gAnsi = AnsiInterpreter{};
  AnsiWrite(ans.substr(0, ans.find(kEnterPrompt)));
}

bool FindMessage(const std::string& number, std::string& ans, std::string& label, std::string& why) {
  if (number.empty()) {   // what callers are shown now: the first named slot's file
    // The first slot with a name decides: when its file cannot be read the search ends with the
    // reason, and later slots are not tried.
    for (const auto& slot : gConfig.OutputFile) {
      if (slot.IsEmpty()) continue;
      std::string path = DosResolve(slot.Text() + ".ANS");
      label = "the current message (" + path + ")";
      if (StoreReadFile(path, ans, why)) return true;
      why = path + ": " + why;
      return false;
    }
    why = "no output slot is configured";
    return false;
  }
  std::vector<HistoryEntry> h = ReadHistory();
  HistoryEntry e;
  if (!FindEntry(h, number, e, why)) return false;
  std::vector<SlotMessage> msgs;
  if (!LoadGeneration(e, msgs, why)) return false;
  for (const SlotMessage& m : msgs)
    if (m.hasAns) {
      ans = m.ans;
      label = "generation " + std::to_string(e.number);
      return true;
    }
  why = "generation " + std::to_string(e.number) + " has no ANSI file";
  return false;
}

int HistoryCommand(const std::vector<std::string>& args) {
  if (!args.empty()) return 2;
  std::vector<HistoryEntry> h = ReadHistory();
  if (h.empty()) {
    std::puts("No message has been recorded yet.");
    return 0;
  }
  std::ostringstream s;
  s << "    # " << Column("WHEN", 16) << Column("CALLER", 21) << Column("LOCATION", 17) << Column("NODE", 9)
    << Column("HOW", 19) << "TEXT\n";
  for (auto it = h.rbegin(); it != h.rend(); ++it) {
    std::string num = std::to_string(it->number);
    std::string caller = it->caller.empty() ? "(unknown)" : it->caller;
    // 42 gets three spaces to end under the #. The size is tested first because the unsigned
    // subtraction would wrap at six digits. The text is cut before ShowText, while one character
    // is still one byte.
    s << std::string(num.size() < 5 ? 5 - num.size() : 0, ' ') << num << " " << Column(it->when, 16)
      << Column(caller, 21) << Column(it->location, 17) << Column(it->node, 9) << Column(it->how, 19)
      << ShowText(it->firstLine.substr(0, 60)) << "\n";
  }
  std::fputs(s.str().c_str(), stdout);
  return 0;
}

int ShowCommand(const std::vector<std::string>& args) {
  if (args.size() > 1) return 2;
  std::string ans, label, why;
  if (!FindMessage(args.empty() ? "" : args[0], ans, label, why)) return Fail(why);
  DrawMessage(ans);
  Renderer r;
  r.fd = STDOUT_FILENO;
  r.utf8 = LocaleIsUtf8();
  // The cursor ends on the bottom row with colours reset, so that what the shell prints next does
  // not land in the middle of the picture.
  std::string out = RenderDiff(r) + "\x1b[0m\x1b[" + std::to_string(kScreenRows) + ";1H";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return 0;
}

int RestoreCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  std::vector<HistoryEntry> h = ReadHistory();
  HistoryEntry e;
  std::string why;
  if (!FindEntry(h, args[0], e, why)) return Fail(why);
  std::string n = std::to_string(e.number);
  return PutBack(e, kRestoredPrefix + n, "Generation " + n + " is the current message again");
}

int RemoveCommand(const std::vector<std::string>& args) {
  if (!args.empty()) return 2;
  std::vector<HistoryEntry> h = ReadHistory();
  if (h.empty()) return Fail("no message has been recorded yet");
  const HistoryEntry& current = h.back();
  long origin = OriginOf(current);
  const HistoryEntry* before = nullptr;
  // With 10, 11 and 12 recorded, removing 12 brings back 11 as generation 13. A second remove sees
  // 13, whose origin is 11, and goes on to 10; counting from 13 itself would bring 12 back. The
  // last smaller number found is the nearest one, as the numbers rise.
  for (const HistoryEntry& e : h)
    if (e.number < origin) before = &e;
  if (!before) return Fail("generation " + std::to_string(origin) + " is the oldest one kept; there is none before it");
  std::string n = std::to_string(before->number);
  return PutBack(*before, kRestoredPrefix + n + " (removed " + std::to_string(current.number) + ")",
                 "Generation " + std::to_string(current.number) + " removed; generation " + n +
                     " is the current message again");
}

int UnsentCommand(const std::vector<std::string>& args) {
  if (!args.empty()) return 2;
  std::string dir = DoorDirectory() + kUnsentDirName;
  std::vector<std::string> names = DosListDirectory(dir);
  if (names.empty()) {
    std::puts("No kept text.");
    return 0;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string text, why, caller;
    // A file that cannot be read is still listed, with an empty caller.
    if (StoreReadFile(dir + "/" + name, text, why)) {
      size_t eol = text.find("\r\n");
      caller = text.substr(0, eol);
    }
    std::printf("%s/%s  %s\n", dir.c_str(), ShowText(name).c_str(), ShowText(caller).c_str());
  }
  return 0;
}
