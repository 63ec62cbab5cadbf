// The recogniser of the local ANSI interpreter. Plain text is found eight
// bytes at a time and goes to the screen a run at a time; every other byte
// takes one step of the state table below, whose actions only collect
// parameters. A final byte goes to the executor.
#include "doorkit/ansi.h"

#include <array>
#include <bit>
#include <cstring>

#include "doorkit/ansiexec.h"
#include "platform/pcscreen.h"

AnsiInterpreter gAnsi;

namespace {

constexpr uint8_t kEsc = 27;

// The states; the numbers are those gAnsi.State holds.
enum State : uint8_t {
  kText,          // plain text
  kAfterEsc,      // ESC seen
  kAfterBracket,  // ESC [ seen: a private marker may follow
  kPrivate,       // after a private marker or an empty parameter
  kAfterQuote,    // after a quoted string or a number's ';'
  kQuoted,        // inside a quoted string
  kNumber,        // inside a number
  kStateCount,
};

// The byte classes the table tells apart.
enum ByteClass : uint8_t { kOther, kEscape, kBracket, kDigit, kSemicolon, kQuote, kMarker, kControl, kClassCount };

constexpr std::array<ByteClass, 256> MakeClasses() {
  std::array<ByteClass, 256> c{};
  for (int b = 0; b < 32; ++b) c[b] = kControl;
  for (int b = '0'; b <= '9'; ++b) c[b] = kDigit;
  c[kEsc] = kEscape;
  c['['] = kBracket;
  c[';'] = kSemicolon;
  c['"'] = c['\''] = kQuote;
  c['='] = c['?'] = kMarker;
  return c;
}
constexpr std::array<ByteClass, 256> kClassOf = MakeClasses();

enum Action : uint8_t {
  kNone,
  kShow,        // the byte is text
  kBegin,       // a parameter list starts
  kFirstDigit,  // a number starts
  kMoreDigit,   // a number goes on
  kNextParam,   // ';': the next parameter
  kOpenQuote,   // a quoted string starts
  kCloseQuote,  // the quote that opened the string ends it; other bytes are its text
  kFinal,       // the sequence ends: carry it out
};

struct Step {
  Action action;
  State next;
};

// kTable[state][class]. ESC starts a sequence again from any state.
constexpr Step kTable[kStateCount][kClassCount] = {
    //            kOther               kEscape           kBracket             kDigit                  kSemicolon             kQuote                  kMarker               kControl
    /* Text    */ {{kShow, kText},     {kNone, kAfterEsc}, {kShow, kText},     {kShow, kText},         {kShow, kText},        {kShow, kText},         {kShow, kText},       {kShow, kText}},
    /* AfterEsc*/ {{kShow, kText},     {kNone, kAfterEsc}, {kBegin, kAfterBracket}, {kShow, kText},    {kShow, kText},        {kShow, kText},         {kShow, kText},       {kShow, kText}},
    /* Bracket */ {{kFinal, kText},    {kNone, kAfterEsc}, {kFinal, kText},    {kFirstDigit, kNumber}, {kNextParam, kPrivate}, {kOpenQuote, kQuoted}, {kNone, kPrivate},    {kFinal, kText}},
    /* Private */ {{kFinal, kText},    {kNone, kAfterEsc}, {kFinal, kText},    {kFirstDigit, kNumber}, {kNextParam, kPrivate}, {kOpenQuote, kQuoted}, {kFinal, kText},      {kFinal, kText}},
    /* AfterQ  */ {{kFinal, kText},    {kNone, kAfterEsc}, {kFinal, kText},    {kFirstDigit, kNumber}, {kNextParam, kPrivate}, {kOpenQuote, kQuoted}, {kFinal, kText},      {kFinal, kText}},
    /* Quoted  */ {{kNone, kQuoted},   {kNone, kAfterEsc}, {kNone, kQuoted},   {kNone, kQuoted},       {kNone, kQuoted},      {kCloseQuote, kAfterQuote}, {kNone, kQuoted}, {kNone, kQuoted}},
    /* Number  */ {{kFinal, kText},    {kNone, kAfterEsc}, {kFinal, kText},    {kMoreDigit, kNumber},  {kNextParam, kAfterQuote}, {kFinal, kText},     {kFinal, kText},      {kFinal, kText}},
};

// The high bit of each of the eight bytes of `w` below 32 is set in the
// result; bits above the lowest set one may be false (the subtraction's
// borrow runs upwards), the lowest is always right.
uint64_t ControlBytes(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;
  return (w - kOnes * 32) & ~w & kHighBits;
}

// Length of the run of bytes >= 32 at the start of p[0..n), tested eight
// bytes at a time.
size_t PlainRun(const char* p, size_t n) {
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

bool IsStop(uint8_t b, uint32_t stops) { return b < 32 && ((stops >> b) & 1) != 0; }

// One step of the table for byte b.
void Recognise(uint8_t b) {
  ByteClass cls = kClassOf[b];
  if (gAnsi.State >= kStateCount) {
    gAnsi.State = cls == kEscape ? kAfterEsc : kText;
    return;
  }
  const Step step = kTable[gAnsi.State][cls];
  gAnsi.State = step.next;
  uint16_t& param = gAnsi.Params[gAnsi.Count - 1];
  switch (step.action) {
    case kNone: break;
    case kShow: AnsiTextByte(b); break;
    case kBegin:
      std::memset(gAnsi.Params, 0, sizeof gAnsi.Params);
      gAnsi.Count = 1;
      break;
    case kFirstDigit: param = static_cast<uint16_t>(b - '0'); break;
    case kMoreDigit: param = static_cast<uint16_t>(param * 10 + (b - '0')); break;
    case kNextParam:
      if (gAnsi.Count < kAnsiMaxParams) ++gAnsi.Count;
      break;
    case kOpenQuote: gAnsi.Quote = b; break;
    case kCloseQuote:
      if (b != gAnsi.Quote) gAnsi.State = kQuoted;
      break;
    case kFinal: AnsiExecute(b); break;
  }
}

}  // namespace

size_t AnsiWriteUntil(std::string_view s, uint32_t stops) {
  const char* p = s.data();
  size_t i = 0, n = s.size();
  while (i < n) {
    if (gAnsi.State == kText) {
      // A run of plain glyphs (and blanks) goes to the screen in one piece.
      size_t run = PlainRun(p + i, n - i);
      if (run > 0) {
        PcWriteGlyphs(std::string_view(p + i, run));
        i += run;
        if (i == n) break;
      }
    }
    uint8_t b = static_cast<uint8_t>(p[i]);
    if (IsStop(b, stops)) break;
    Recognise(b);
    ++i;
  }
  return i;
}

void AnsiWrite(std::string_view s) { AnsiWriteUntil(s, 0); }

void AnsiChar(uint8_t b) { Recognise(b); }

void InstallAnsiDevice() { gAnsi = AnsiInterpreter{}; }
