// The base report: overlapping texts, whether it is clean, and the listing of
// every message with the findings after it.
#include "msgbase/basereport.h"

#include <algorithm>
#include <cstdio>

void CheckTextOverlaps(std::vector<TextRange>& ranges, std::vector<std::string>& errors) {
  // A text that reaches past some later start also reaches past the very next one, so comparing
  // neighbours in this order is enough to detect that a base has an overlap.
  std::sort(ranges.begin(), ranges.end(), [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
  // The end is exclusive: 0-100 followed by 100-150 passes, 0-100 followed by 90-150 is an error.
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].start < ranges[i - 1].end)
      errors.push_back("text of messages " + std::to_string(ranges[i - 1].num) + " and " +
                       std::to_string(ranges[i].num) + " overlap");
}

// Notes never count here, not even with strict.
bool ReportIsClean(const BaseReport& report, bool strict) {
  return report.errors.empty() && (!strict || report.warnings.empty());
}

// A stored text line with its control bytes made visible.
static std::string Visible(const std::string& s) {
  std::string out;
  // Unsigned matters: where char is signed, bytes from 128 up would be negative and be escaped as
  // control bytes.
  for (unsigned char c : s) {
    if (c == 1) {
      out += "^A";
    } else if (c < 32) {
      // The longest result is four characters and the closing zero, such as \x1F; a tab becomes
      // \x09.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string FormatReport(const BaseReport& r) {
  std::string out;
  char buf[128];
  for (const StoredMessage& m : r.messages) {
    out += "Message " + std::to_string(m.number);
    if (r.format == MsgFormat::Hudson) out += " (board " + std::to_string(m.board) + ")";
    if (!m.fileName.empty()) out += " (" + m.fileName + ")";
    out += "\n  From: " + Visible(m.from) + "\n  To: " + Visible(m.to) + "\n  Subject: " + Visible(m.subject) + "\n";
    // JAM keeps its date as one number and a 32-bit attribute. The others have date text and print
    // at least four hex digits: Hudson bytes 41 and 02 show as 0241.
    if (r.format == MsgFormat::Jam)
      std::snprintf(buf, sizeof buf, "  DateWritten: %u\n  Attribute: %08X\n", m.dateWritten, m.attr);
    else
      std::snprintf(buf, sizeof buf, "  Date: %s %s\n  Attribute: %04X\n", m.date.c_str(), m.time.c_str(), m.attr);
    out += buf;
    out += "  Origin: " + AddressText(m.orig) + "\n  Destination: " + AddressText(m.dest) + "\n";
    for (const auto& [id, data] : m.subfields) out += "  Subfield " + std::to_string(id) + ": " + Visible(data) + "\n";
    for (const std::string& l : m.lines) out += "  | " + Visible(l) + "\n";
  }
  // Printed for an empty base too, so the listing is never blank.
  out += std::to_string(r.messages.size()) + " message(s)\n";
  for (const std::string& e : r.errors) out += "error: " + e + "\n";
  for (const std::string& w : r.warnings) out += "warning: " + w + "\n";
  for (const std::string& n : r.notes) out += "note: " + n + "\n";
  return out;
}
