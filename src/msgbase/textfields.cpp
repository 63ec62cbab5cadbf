// Field helpers shared by the format writers and readers.
#include "msgbase/formats.h"

#include <cstring>

// There is no final inversion, so an empty string gives 0xFFFFFFFF, the same value as kJamNone.
uint32_t JamCrc(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    // Only ASCII letters are folded, so "Bob" and "BOB" share a CRC while bytes above 127 count as
    // they are.
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    c ^= b;
    for (int i = 0; i < 8; ++i) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
  }
  return c;
}

std::string GetPascal(const uint8_t* p, size_t cap) {
  size_t n = p[0];
  // A damaged length byte must not read past the field: 200 with cap 35 gives 35.
  if (n > cap) n = cap;
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// The field takes cap + 1 bytes, and cap may be at most 255 to fit the length byte.
void PutPascal(uint8_t* p, size_t cap, const std::string& s) {
  size_t n = s.size() < cap ? s.size() : cap;
  std::memset(p, 0, cap + 1);
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, s.data(), n);
}

std::string GetCString(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::string JoinLines(const std::vector<std::string>& lines, bool withKludges) {
  std::string out;
  for (const std::string& l : lines) {
    if (!withKludges && IsKludge(l)) continue;
    out += l;
    out += '\r';
  }
  return out;
}

std::vector<std::string> SplitStoredText(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  bool open = false;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    if (c == '\r') {
      lines.push_back(cur);
      cur.clear();
      open = false;
    } else if (c != '\n') {
      cur += ch;
      open = true;
    }
  }
  // Keeps a last line without its CR: "a\rb" gives two lines, "a\r" only one.
  if (open) lines.push_back(cur);
  return lines;
}
