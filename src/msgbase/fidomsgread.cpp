// Reading a *.MSG directory back and checking every message file.
#include "msgbase/fidomsgread.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "msgbase/fidomsg.h"
#include "msgbase/formats.h"
#include "platform/dosfile.h"

namespace {

// Loads a directory that holds one message per file into a BaseReport, noting errors, warnings and
// leftovers on the way. CheckFidoDirectory makes two passes: the first maps message numbers to
// file names, the second reads the files in ascending number order, tests the fixed header and
// splits the text. A file that cannot be read or is shorter than the header is left out of the
// report's messages; other findings still leave the message in.
constexpr const char* kMonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";

// Compares with the three-letter slices of kMonthNames, case included: i = 2 takes the slice at
// offset 6, "Mar", and "MAR" fails.
bool IsMonth(const std::string& s) {
  if (s.size() != 3) return false;
  for (int i = 0; i < 12; ++i)
    if (s == std::string(kMonthNames + 3 * i, 3)) return true;
  return false;
}

// "DD Mon YY  HH:MM:SS", or the SEAdog form "Www DD Mon YY HH:MM".
bool ValidDateTime(const std::string& s) {
  std::vector<std::string> tok;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t b = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > b) tok.push_back(s.substr(b, i - b));
  }
  // Five tokens mean a leading weekday. Dropping it, unchecked, puts day, month, year and time at
  // indexes 0 to 3 for both forms.
  if (tok.size() == 5) tok.erase(tok.begin());
  if (tok.size() != 4) return false;
  int day = std::atoi(tok[0].c_str());
  if (day < 1 || day > 31 || !IsMonth(tok[1]) || tok[2].size() != 2) return false;
  // Seconds start at 0 so that a time without them passes, as "12:30" fills just two of the three
  // values.
  int h = -1, m = -1, sec = 0;
  if (std::sscanf(tok[3].c_str(), "%d:%d:%d", &h, &m, &sec) < 2) return false;
  return h >= 0 && h <= 23 && m >= 0 && m <= 59 && sec >= 0 && sec <= 59;
}

bool HasNul(const uint8_t* p, size_t width) { return std::memchr(p, 0, width) != nullptr; }

}  // namespace

void CheckFidoDirectory(const std::string& dir, BaseReport& r) {
  r.format = MsgFormat::FidoMsg;
  std::string d = DosResolve(dir);
  if (!d.empty() && d.back() != '/') d += "/";
  if (!DosIsDirectory(d)) {
    r.errors.push_back("no directory " + dir);
    return;
  }
  std::map<int, std::string> byNumber;
  for (const std::string& name : DosListDirectory(d)) {
    if (name == kFidoHighWaterFile) continue;
    if (name.rfind(".orvel-", 0) == 0) r.notes.push_back("temporary file " + name + " (interrupted append)");
    int n = FidoMessageNumber(name.c_str());
    if (n < 0) continue;
    // The first name listed keeps the number. A later one, such as 007.MSG beside 7.MSG, is
    // reported and never read.
    if (byNumber.count(n)) {
      r.errors.push_back("message " + std::to_string(n) + " exists as " + byNumber[n] + " and " + name);
      continue;
    }
    byNumber[n] = name;
  }
  for (const auto& [n, name] : byNumber) {
    std::string data, where = name + ": ";
    if (!DosReadWhole(d + name, data)) {
      r.errors.push_back(where + "cannot be read");
      continue;
    }
    // The field reads below use fixed offsets into the header, so a shorter file must not reach
    // them.
    if (data.size() < kFidoHeaderSize) {
      r.errors.push_back(where + "shorter than the 190-byte header");
      continue;
    }
    const uint8_t* h = reinterpret_cast<const uint8_t*>(data.data());
    if (!HasNul(h + kFmFrom, 36) || !HasNul(h + kFmTo, 36) || !HasNul(h + kFmSubject, 72))
      r.errors.push_back(where + "name or subject without its NUL");
    StoredMessage m;
    m.number = static_cast<uint32_t>(n);
    m.fileName = name;
    m.from = GetCString(h + kFmFrom, 36);
    m.to = GetCString(h + kFmTo, 36);
    m.subject = GetCString(h + kFmSubject, 72);
    m.date = GetCString(h + kFmDateTime, 20);
    if (!ValidDateTime(m.date)) r.errors.push_back(where + "DateTime \"" + m.date + "\" does not parse");
    m.attr = GetU16(h + kFmAttribute);
    if (m.attr & kFidoUnused) r.errors.push_back(where + "reserved attribute bit 0400h set");
    m.orig = {GetU16(h + kFmOrigZone), GetU16(h + kFmOrigNet), GetU16(h + kFmOrigNode), GetU16(h + kFmOrigPoint)};
    m.dest = {GetU16(h + kFmDestZone), GetU16(h + kFmDestNet), GetU16(h + kFmDestNode), GetU16(h + kFmDestPoint)};
    std::string text = data.substr(kFidoHeaderSize);
    if (text.find('\0') == std::string::npos) r.warnings.push_back(where + "text without its closing NUL");
    m.lines = SplitStoredText(text);
    for (const std::string& l : m.lines) {
      // The prefix is six bytes, 01h included, which is why the scan starts at offset 6. A line
      // that does not give all six numbers is passed over without a finding.
      if (l.rfind("\x01INTL ", 0) != 0) continue;
      unsigned dz, dn, dd, oz, on, od;
      if (std::sscanf(l.c_str() + 6, "%u:%u/%u %u:%u/%u", &dz, &dn, &dd, &oz, &on, &od) == 6) {
        if (dn != m.dest.net || dd != m.dest.node || on != m.orig.net || od != m.orig.node)
          r.warnings.push_back(where + "INTL does not match the header's nets and nodes");
      }
    }
    r.messages.push_back(m);
  }
}
