// The local ANSI interpreter: a small state machine that carries out the
// sequences the door's screens use with the PC screen's own operations.
#include "doorkit/ansi.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "doorkit/console.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"

AnsiInterpreter gAnsi;

namespace {
enum : uint8_t { kText = 0, kAfterEsc = 1, kAfterBracket = 2, kPrivate = 3, kAfterQuote = 4, kQuoted = 5, kNumber = 6 };
constexpr uint8_t kEsc = 27, kBel = 7, kBs = 8, kTab = 9;
constexpr int kMaxParams = 10;
constexpr int kTabLastColumn = 70;
constexpr int kBellHz = 500, kBellMs = 50, kBellSilenceMs = 50;
// SGR colour numbers 0-7 in PC order (30 black, 31 red, 32 green, ...).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int WindowWidth() { return gScreen.winRight - gScreen.winLeft + 1; }
int WindowHeight() { return gScreen.winBottom - gScreen.winTop + 1; }
uint8_t Swap(uint8_t a) { return static_cast<uint8_t>((a << 4) | (a >> 4)); }

// A byte in text state: shown when above 32, else a control character.
void TextByte(uint8_t b) {
  if (b > 32) {
    PcWriteChar(b);
    return;
  }
  int x = PcWhereX();
  switch (b) {
    case kBel:
      TermBeep(kBellHz, kBellMs);
      DelayMs(kBellSilenceMs);
      break;
    case kBs:
      if (x >= 2) PcWrite("\b \b");
      break;
    case kTab:
      if (x <= kTabLastColumn) PcGotoXY((x - 1) / 8 * 8 + 9, PcWhereY());
      break;
    default:
      PcWriteChar(b);
      break;
  }
}

// One SGR parameter applied to `a`.
uint8_t Rendition(uint8_t a, uint16_t p) {
  switch (p) {
    case 0: gAnsi.Reverse = false; return 7;
    case 1: return a | 0x08;
    case 2: case 22: return a & ~0x08;
    case 4: return (a & 0xF8) | 1;
    case 5: return a | 0x80;
    case 7: gAnsi.Reverse = true; return a;
    case 24: return (a & 0xF8) | 4;
    case 25: return a & 0x7F;
    case 27: gAnsi.Reverse = false; return a;
    default: break;
  }
  if (p >= 30 && p <= 37) return (a & 0xF8) | kAnsiToPc[p - 30];
  if (p >= 40 && p <= 47) return (a & 0x8F) | (kAnsiToPc[p - 40] << 4);
  return a;
}

void SetRendition() {
  uint8_t a = gScreen.attr;
  for (int i = 0; i < gAnsi.Count; ++i) {
    if (gAnsi.Reverse) a = Swap(a);
    a = Rendition(a, gAnsi.Params[i]);
    if (gAnsi.Reverse) a = Swap(a);
  }
  PcTextAttr(a);
}

// Carries out the final byte `b` of a sequence.
void Execute(uint8_t b) {
  int p1 = gAnsi.Params[0], p2 = gAnsi.Params[1];
  int n = p1 == 0 ? 1 : p1;
  if (b == 'm') {
    SetRendition();
    return;
  }
  int x = PcWhereX(), y = PcWhereY();
  switch (b) {
    case 'A': PcGotoXY(x, y - n >= 1 ? y - n : WindowHeight()); break;
    case 'B': PcGotoXY(x, y + n <= WindowHeight() ? y + n : 1); break;
    case 'C': PcGotoXY(x + n <= WindowWidth() ? x + n : WindowWidth(), y); break;
    case 'D': PcGotoXY(x - n >= 1 ? x - n : 1, y); break;
    case 'H':
    case 'f': {
      int col = p2 == 0 ? 1 : p2, row = p1 == 0 ? 1 : p1;
      if (col <= WindowWidth() && row <= WindowHeight()) PcGotoXY(col, row);
      break;
    }
    case 'J': if (p1 == 2) PcClrScr(); break;
    case 'K': if (p1 == 0) PcClrEol(); break;
    case 'L': for (int i = std::min(p1, WindowHeight()); i > 0; --i) PcInsLine(); break;
    case 'M': for (int i = std::min(p1, WindowHeight()); i > 0; --i) PcDelLine(); break;
    case 'h':
    case 'l': if (p1 <= 3) PcTextMode(p1); break;
    case 's': gAnsi.SavedX = static_cast<uint8_t>(x); gAnsi.SavedY = static_cast<uint8_t>(y); break;
    case 'u': PcGotoXY(gAnsi.SavedX, gAnsi.SavedY); break;
    case 'P': case '@': case 'R': case 'n': break;
    default: TextByte(b); break;
  }
}

void NextParam(uint8_t state) {
  if (gAnsi.Count < kMaxParams) ++gAnsi.Count;
  gAnsi.State = state;
}
}  // namespace

void AnsiChar(uint8_t b) {
  if (b == kEsc) {
    gAnsi.State = kAfterEsc;
    return;
  }
  bool digit = b >= '0' && b <= '9';
  switch (gAnsi.State) {
    case kText:
      TextByte(b);
      break;
    case kAfterEsc:
      if (b == '[') {
        std::fill(std::begin(gAnsi.Params), std::end(gAnsi.Params), 0);
        gAnsi.Count = 1;
        gAnsi.State = kAfterBracket;
      } else {
        gAnsi.State = kText;
        TextByte(b);
      }
      break;
    case kAfterBracket:
    case kPrivate:
    case kAfterQuote:
      if (gAnsi.State == kAfterBracket && (b == '=' || b == '?')) {
        gAnsi.State = kPrivate;
      } else if (digit) {
        gAnsi.Params[gAnsi.Count - 1] = b - '0';
        gAnsi.State = kNumber;
      } else if (b == ';') {
        NextParam(kPrivate);
      } else if (b == '"' || b == '\'') {
        gAnsi.Quote = b;
        gAnsi.State = kQuoted;
      } else {
        gAnsi.State = kText;
        Execute(b);
      }
      break;
    case kQuoted:
      if (b == gAnsi.Quote) gAnsi.State = kAfterQuote;
      break;
    case kNumber:
      if (digit) {
        gAnsi.Params[gAnsi.Count - 1] = static_cast<uint16_t>(gAnsi.Params[gAnsi.Count - 1] * 10 + (b - '0'));
      } else if (b == ';') {
        NextParam(kAfterQuote);
      } else {
        gAnsi.State = kText;
        Execute(b);
      }
      break;
    default:
      gAnsi.State = kText;
      break;
  }
}

namespace {
// The high bit of each of the eight bytes of `w` below 32 is set in the
// result; bits above the lowest set one may be false (the subtraction's
// borrow runs upwards), the lowest is always right.
uint64_t ControlBytes(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;
  return (w - kOnes * 32) & ~w & kHighBits;
}

// Length of the run of bytes >= 32 at the start of p[0..n), tested eight
// bytes at a time.
size_t GlyphRun(const char* p, size_t n) {
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    uint64_t found = ControlBytes(w);
    if (found == 0) {
      i += 8;
      continue;
    }
    if constexpr (std::endian::native == std::endian::little) return i + std::countr_zero(found) / 8;
    for (size_t end = i + 8; i < end; ++i)
      if (static_cast<uint8_t>(p[i]) < 32) return i;
  }
  while (i < n && static_cast<uint8_t>(p[i]) >= 32) ++i;
  return i;
}

// A whole ESC [ params final sequence at s[i] (params only digits and ';'),
// carried out as the state machine would; false when it needs the byte-wise
// path (cut off, quoted strings, private markers, an ESC inside).
bool FastSequence(std::string_view s, size_t& i) {
  size_t n = s.size(), j = i + 2;
  if (j > n || s[i + 1] != '[') return false;
  std::fill(std::begin(gAnsi.Params), std::end(gAnsi.Params), 0);
  // The count and the number being read stay in locals; a number is stored
  // once it ends. A cut-off sequence is parsed again by the byte-wise path.
  int count = 1;
  uint16_t number = 0;
  bool inNumber = false;
  for (; j < n; ++j) {
    uint8_t b = static_cast<uint8_t>(s[j]);
    if (b >= '0' && b <= '9') {
      number = static_cast<uint16_t>(inNumber ? number * 10 + (b - '0') : b - '0');
      inNumber = true;
    } else if (b == ';') {
      if (inNumber) gAnsi.Params[count - 1] = number;
      if (count < kMaxParams) ++count;
      inNumber = false;
    } else {
      break;
    }
  }
  if (j == n) return false;
  if (inNumber) gAnsi.Params[count - 1] = number;
  gAnsi.Count = static_cast<uint16_t>(count);
  uint8_t final = static_cast<uint8_t>(s[j]);
  if (final == kEsc || final == '"' || final == '\'' || (j == i + 2 && (final == '=' || final == '?'))) return false;
  gAnsi.State = kText;
  Execute(final);
  i = j + 1;
  return true;
}
}  // namespace

void AnsiWrite(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    if (gAnsi.State == kText) {
      // A run of plain glyphs (and blanks) goes to the screen in one piece.
      size_t j = i + GlyphRun(s.data() + i, n - i);
      if (j > i) {
        PcWriteGlyphs(s.substr(i, j - i));
        i = j;
        if (i == n) break;
      }
      // s[i] is a control byte now, and the state still text.
      if (static_cast<uint8_t>(s[i]) == kEsc && FastSequence(s, i)) continue;
    }
    AnsiChar(static_cast<uint8_t>(s[i++]));
  }
}

void InstallAnsiDevice() { gAnsi = AnsiInterpreter{}; }
