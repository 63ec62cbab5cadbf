// CP437 <-> UTF-8 for the caller link; the local display draws its upper half from here too.
#include "platform/charset.h"

namespace {

// Unicode code points of CP437 80h-FFh.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

// Length of the sequence a lead byte starts (0: no lead byte). C0, C1 and
// F5-FF never start a well-formed sequence.
int SequenceLength(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// The allowed range of the second byte after a lead byte (no overlong forms,
// no surrogates, nothing above U+10FFFF).
bool SecondByteFits(uint8_t lead, uint8_t b) {
  uint8_t lo = 0x80, hi = 0xBF;
  if (lead == 0xE0) lo = 0xA0;
  if (lead == 0xED) hi = 0x9F;
  if (lead == 0xF0) lo = 0x90;
  if (lead == 0xF4) hi = 0x8F;
  return b >= lo && b <= hi;
}

char32_t Decode(const uint8_t* s, int n) {
  char32_t c = s[0] & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (int i = 1; i < n; ++i) c = (c << 6) | (s[i] & 0x3F);
  return c;
}

void Release(Utf8Input& u, std::string& out) {
  for (int i = 0; i < u.have; ++i) out.push_back(static_cast<char>(u.pending[i]));
  u.have = u.need = 0;
}

}  // namespace

char32_t Cp437HighToUnicode(uint8_t ch) { return ch >= 0x80 ? kHigh[ch - 0x80] : ch; }

uint8_t UnicodeToCp437High(char32_t cp) {
  if (cp < 0xA0) return 0;
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == cp) return static_cast<uint8_t>(0x80 + i);
  return 0;
}

void Cp437ToUtf8(std::string_view in, std::string& out) {
  for (char c : in) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80)
      out.push_back(c);
    else
      AppendUtf8(out, kHigh[b - 0x80]);
  }
}

void Utf8InputByte(Utf8Input& u, uint8_t b, std::string& out) {
  if (u.have > 0) {
    bool fits = (b & 0xC0) == 0x80 && (u.have > 1 || SecondByteFits(u.pending[0], b));
    if (!fits) {
      Release(u, out);   // not a sequence after all: the bytes were CP437
    } else {
      u.pending[u.have++] = b;
      if (u.have < u.need) return;
      char32_t cp = Decode(u.pending, u.need);
      uint8_t mapped = UnicodeToCp437High(cp);
      if (mapped != 0) {
        out.push_back(static_cast<char>(mapped));
        u.have = u.need = 0;
      } else if (u.utf8Terminal) {
        out.push_back('?');
        u.have = u.need = 0;
      } else {
        Release(u, out);
      }
      return;
    }
  }
  int n = SequenceLength(b);
  if (n == 0) {
    out.push_back(static_cast<char>(b));
    return;
  }
  u.pending[0] = b;
  u.have = 1;
  u.need = n;
}

void Utf8InputFlush(Utf8Input& u, std::string& out) { Release(u, out); }
