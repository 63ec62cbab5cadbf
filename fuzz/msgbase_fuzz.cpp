// The Hudson, JAM and *.MSG readers with the checker, and the door's append.
// Input: a format byte, the base's files as length-prefixed pieces (length
// 0xFFFF: the file is missing), then the draft (from, to, subject and text
// lines, one per LF; lines starting with 01h are kludges).
// Invariants: a base the strict check passes still passes it after an
// append, with exactly one message more; an append that is refused changes
// no byte of the base.
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "msgbase/area.h"
#include "msgbase/basecheck.h"

namespace {

const char* const kHudsonNames[] = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"};
const char* const kJamNames[] = {"area.jhr", "area.jdt", "area.jdx", "area.jlr"};
const char* const kFidoNames[] = {"1.msg", "2.msg", "3.msg", "7.MSG", ".orvelhw"};

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == '\n') {
      out.push_back(s.substr(from, i - from));
      from = i + 1;
    }
  return out;
}

std::string TwoDigits(unsigned v) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02u", v % 100);
  return buf;
}

// The draft as the door builds one: text lines never hold a CR (the door's
// line reader ends lines there), the date and time are valid, and *.MSG
// netmail carries no INTL of its own (the door writes the one that fits).
void FillDraft(MsgArea& a, fuzz::Reader& in, char format) {
  MsgStartMessage(a);
  unsigned month = in.Byte() % 12 + 1, day = in.Byte() % 28 + 1, year = in.Byte() % 100;
  unsigned hour = in.Byte() % 24, minute = in.Byte() % 60, second = in.Byte() % 60;
  uint8_t flags = in.Byte();
  std::vector<std::string> lines = SplitLines(in.Rest());
  for (std::string& l : lines) {
    std::string clean;
    for (char c : l)
      if (c != '\r') clean += c;
    l = clean;
  }
  MsgSetFrom(a, lines.size() > 0 ? lines[0] : "");
  MsgSetTo(a, lines.size() > 1 ? lines[1] : "");
  MsgSetSubject(a, lines.size() > 2 ? lines[2] : "");
  for (size_t i = 3; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (!l.empty() && l[0] == '\x01') {
      if (format == 'f' && l.compare(1, 4, "INTL") == 0) continue;
      MsgAddKludge(a, l);
    } else {
      MsgAddText(a, l);
    }
  }
  MsgSetPrivate(a, flags & 1);
  MsgSetLocal(a, flags & 2);
  MsgSetExport(a, flags & 4);
  MsgSetDate(a, TwoDigits(month) + "-" + TwoDigits(day) + "-" + TwoDigits(year));
  MsgSetTime(a, TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second));
  MsgSetOrigin(a, {2, 5, static_cast<uint16_t>(flags >> 4), 0});
  MsgSetDestination(a, {2, 5, 9, static_cast<uint16_t>(flags & 8 ? 1 : 0)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = fuzz::Scratch() + "/base";
  static bool made = (::mkdir(dir.c_str(), 0755), true);
  (void)made;
  fuzz::Empty(dir);
  fuzz::Reader in{data, size};
  char format = "hjf"[in.Byte() % 3];
  const char* const* names = format == 'h' ? kHudsonNames : format == 'j' ? kJamNames : kFidoNames;
  size_t count = format == 'h' ? 5 : format == 'j' ? 4 : 5;
  for (size_t i = 0; i < count; ++i) {
    uint16_t len = in.Word();
    if (len != 0xFFFF) fuzz::WriteFile(dir + "/" + names[i], in.Take(len));
  }
  std::string id = format == 'h' ? "h001" + dir : format == 'j' ? "j" + dir + "/area" : "f" + dir;

  BaseReport before;
  CheckArea(id, before);
  (void)FormatReport(before);
  bool clean = ReportIsClean(before, true);

  MsgArea area;
  if (!MsgOpenArea(area, id)) return 0;
  std::map<std::string, std::string> opened = fuzz::Snapshot(dir);
  FillDraft(area, in, format);
  int rc = MsgWriteMessage(area);
  if (rc == 0) MsgCloseArea(area);
  if (rc != 0) {
    if (area.failure.empty()) fuzz::Broken("a refused append without a reason");
    if (fuzz::Snapshot(dir) != opened) fuzz::Broken("a refused append changed the base: " + area.failure);
    return 0;
  }
  BaseReport after;
  CheckArea(id, after);
  if (clean && !ReportIsClean(after, true))
    fuzz::Broken("a clean base is no longer clean after an append:\n" + FormatReport(after));
  if (clean && after.messages.size() != before.messages.size() + 1)
    fuzz::Broken("the append did not add exactly one message:\n" + FormatReport(after));
  return 0;
}
