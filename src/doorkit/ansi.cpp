// The recogniser of the local ANSI interpreter. Plain text is found eight
// bytes at a time and goes to the screen a run at a time; every other byte
// takes one step of the state table below, whose actions only collect
// parameters. A final byte goes to the executor.
#include "doorkit/ansi.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "doorkit/ansiexec.h"
#include "platform/pcbatch.h"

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
  kStopCheck,   // (only in kSteps) a byte below 32: a stop byte, else its class's step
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

// kTable with the byte classes folded in, each step packed in a byte (action
// in the low half, next state in the high half): one look-up a byte. Bytes
// below 32 (but ESC) first go through the check for stop bytes.
constexpr uint8_t Pack(Step s) { return static_cast<uint8_t>(s.action | (s.next << 4)); }
constexpr Action ActionOf(uint8_t packed) { return static_cast<Action>(packed & 0x0F); }
constexpr State NextOf(uint8_t packed) { return static_cast<State>(packed >> 4); }

using StepRow = std::array<uint8_t, 256>;
constexpr std::array<StepRow, kStateCount> MakeSteps() {
  std::array<StepRow, kStateCount> steps{};
  for (int state = 0; state < kStateCount; ++state)
    for (int b = 0; b < 256; ++b) {
      ByteClass cls = kClassOf[b];
      steps[state][b] = Pack(cls == kControl ? Step{kStopCheck, static_cast<State>(state)} : kTable[state][cls]);
    }
  return steps;
}
constexpr std::array<StepRow, kStateCount> kSteps = MakeSteps();

constexpr uint64_t kOnes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;

// The high bit of each of the eight bytes of `w` below 32 is set in the
// result; bits above the lowest set one may be false (the subtraction's
// borrow runs upwards), the lowest is always right.
uint64_t ControlBytes(uint64_t w) {
  return (w - kOnes * 32) & ~w & kHighBits;
}

#if defined(__SSE2__)
// Bit j set where byte j of v is 32 or more: 96 added without wrapping sets
// the byte's top bit just then.
unsigned GlyphBits(__m128i v) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_adds_epu8(v, _mm_set1_epi8(96))));
}
constexpr unsigned kAllGlyphs = 0xFFFF;
#endif

// Length of the run of bytes >= 32 at the start of p[0..n), tested sixteen
// (SSE2) or eight bytes at a time.
size_t PlainRun(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    unsigned plain = GlyphBits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (plain != kAllGlyphs) return i + static_cast<size_t>(std::countr_one(plain));
  }
#endif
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

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// The recogniser: steps of the table over p[i..n) until the state is plain
// text again, the bytes end or a byte below 32 is one of `stops`. A digit's
// step also takes the digits right after it (the same step each time).
// Returns the index after the bytes taken.
[[gnu::always_inline]] inline size_t Recognise(const char* p, size_t i, size_t n, uint32_t stops) {
  unsigned state = gAnsi.State;
  if (state >= kStateCount) {
    // Not a state of the table: only ESC starts over, the byte is lost.
    if (i == n) return i;
    uint8_t b = static_cast<uint8_t>(p[i]);
    if (b < 32 && ((stops >> b) & 1) != 0) return i;
    gAnsi.State = b == kEsc ? kAfterEsc : kText;
    return i + 1;
  }
  while (i < n) {
    uint8_t b = static_cast<uint8_t>(p[i]);
    uint8_t step = kSteps[state][b];
    if (ActionOf(step) == kStopCheck) {
      if (((stops >> b) & 1) != 0) break;
      step = Pack(kTable[state][kControl]);
    }
    ++i;
    state = NextOf(step);
    switch (ActionOf(step)) {
      case kNone:
      case kStopCheck: break;
      case kBegin:
        std::memset(gAnsi.Params, 0, sizeof gAnsi.Params);
        gAnsi.Count = 1;
        break;
      case kFirstDigit:
      case kMoreDigit: {
        // The digits right after take the same step; numbers wrap at 16 bits
        // as each step's would.
        uint16_t& param = gAnsi.Params[gAnsi.Count - 1];
        uint32_t v = (ActionOf(step) == kMoreDigit ? param * 10u : 0u) + (b - '0');
        for (; i < n && IsDigit(static_cast<uint8_t>(p[i])); ++i) v = v * 10 + (static_cast<uint8_t>(p[i]) - '0');
        param = static_cast<uint16_t>(v);
        break;
      }
      case kNextParam:
        if (gAnsi.Count < kAnsiMaxParams) ++gAnsi.Count;
        break;
      case kOpenQuote: gAnsi.Quote = b; break;
      case kCloseQuote:
        if (b != gAnsi.Quote) state = kQuoted;
        break;
      // Both lead to plain text, where the caller's run scan takes over.
      case kShow:
        gAnsi.State = static_cast<uint8_t>(state);
        AnsiTextByte(b);
        return i;
      case kFinal:
        gAnsi.State = static_cast<uint8_t>(state);
        AnsiExecute(b);
        return i;
    }
  }
  gAnsi.State = static_cast<uint8_t>(state);
  return i;
}

// ESC [, its parameters and its final byte whole in p[i..n), parsed in one
// go: the numbers go straight into the parameters, and the colour step of
// each is folded into `colours` as it ends (for an 'm'). p[i] is ESC,
// p[i + 1] '['. Returns the index of the final byte, or 0 when the bytes end
// first or the sequence holds what only the table takes (a private marker, a
// quote, a control byte, more parameters than are kept); the table then
// parses it from its ESC, the parameters cleared again at its '['.
size_t ParseSequence(const char* p, size_t i, size_t n, AnsiRenditionStep& colours) {
  uint16_t* params = gAnsi.Params;
  std::memset(params, 0, sizeof gAnsi.Params);
  unsigned count = 1;
  for (size_t j = i + 2; j < n;) {
    uint8_t b = static_cast<uint8_t>(p[j]);
    if (IsDigit(b)) {
      // A second digit (colour numbers have two) is taken without a branch.
      uint32_t v = b - '0';
      if (j + 1 < n) {
        uint32_t d = static_cast<uint8_t>(p[j + 1]) - uint32_t{'0'};
        bool two = d < 10;
        v = two ? v * 10 + d : v;
        j += two;
      }
      while (++j < n && IsDigit(static_cast<uint8_t>(p[j]))) v = v * 10 + (static_cast<uint8_t>(p[j]) - '0');
      params[count - 1] = static_cast<uint16_t>(v);   // wraps at 16 bits, as the table's steps do
      if (j == n) break;
      b = static_cast<uint8_t>(p[j]);
    }
    if (b == ';') {
      if (count == kAnsiMaxParams) break;
      AnsiRenditionThen(colours, params[count - 1]);
      ++count;
      ++j;
      continue;
    }
    if (kClassOf[b] != kOther && kClassOf[b] != kBracket) break;
    gAnsi.Count = static_cast<uint16_t>(count);
    AnsiRenditionThen(colours, params[count - 1]);
    return j;
  }
  return 0;
}

// A whole ESC [ sequence read in one go: the index of its final byte (0 when
// it is left to the table) and that byte. The parameters are in gAnsi as the
// table would have left them. Colours and cursor-forward, colour art's usual
// sequences, act on the plain-text loop's batch, both through the same two
// fields: the colour step (none but for an 'm') and the columns to move
// forward (none but for a 'C').
struct WholeSequence {
  size_t final = 0;
  uint8_t finalByte = 0;
  bool onBatch = false;   // an 'm' or a 'C'
  uint16_t forward = 0;
  AnsiRenditionStep colours;
};

// `seq` once its final byte and colour step are known: what it does to the batch.
WholeSequence ForBatch(WholeSequence seq) {
  seq.onBatch = seq.finalByte == 'm' || seq.finalByte == 'C';
  if (seq.finalByte != 'm') seq.colours = AnsiRenditionStep{};
  if (seq.finalByte == 'C') seq.forward = static_cast<uint16_t>(AnsiCountParam(0));
  return seq;
}

// The whole sequence at p[i] (ESC [) parsed.
WholeSequence ParsedSequence(const char* p, size_t i, size_t n) {
  WholeSequence seq;
  seq.final = ParseSequence(p, i, n, seq.colours);
  if (seq.final == 0) return seq;
  seq.finalByte = static_cast<uint8_t>(p[seq.final]);
  return ForBatch(seq);
}

// Colour art repeats a few dozen sequences (its colours, its moves) many
// thousand times, and what a sequence's bytes parse to (its parameters and
// colour step) depends on those bytes alone. So a sequence of up to eight
// bytes after ESC [ is kept, parsed, under its bytes in a small table that
// is filled as sequences come. It has room for a few hundred times as many
// as a file uses, so that two of them rarely share a place (and push each
// other out in turn); only the places used are ever read.
struct KnownSequence {
  // The bytes after ESC [ up to the final one, zero-padded; 0 for none (a
  // final byte is never 0).
  uint64_t bytes;
  uint16_t params[kAnsiMaxParams];
  uint16_t count;
  WholeSequence seq;   // what it does (its final byte's index aside)
};
// gAnsi's parameters and count, and an entry's, as one block of bytes.
constexpr size_t kParamBytes = sizeof gAnsi.Params + sizeof gAnsi.Count;
static_assert(offsetof(AnsiInterpreter, Count) == offsetof(AnsiInterpreter, Params) + sizeof gAnsi.Params);
static_assert(offsetof(KnownSequence, count) == offsetof(KnownSequence, params) + sizeof gAnsi.Params);
static_assert(kParamBytes >= 16);
constexpr int kKnownBits = 14;
KnownSequence gKnown[1 << kKnownBits];
size_t KnownPlace(uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> (64 - kKnownBits); }
// The table's key for a sequence whose bytes after ESC [ are `w` (as they
// lie in memory) and whose final byte is w's byte `final`.
uint64_t KnownKey(uint64_t w, unsigned final) { return w & (~0ull >> (56 - 8 * final)); }

// The known sequence `k`'s parameters into gAnsi. The parameters and the
// count lie back to back in both: two moves that overlap.
void KnownParams(const KnownSequence& k) {
  const unsigned char* from = reinterpret_cast<const unsigned char*>(k.params);
  unsigned char* to = reinterpret_cast<unsigned char*>(gAnsi.Params);
  std::memcpy(to, from, 16);
  std::memcpy(to + kParamBytes - 8, from + kParamBytes - 8, 8);
}

// The known sequence `k` at p[i], its final byte at p[i + 2 + final]: its
// parameters into gAnsi, and what it does.
WholeSequence KnownHit(const KnownSequence& k, size_t i, unsigned final) {
  KnownParams(k);
  WholeSequence seq = k.seq;
  seq.final = i + 2 + final;
  return seq;
}

// The high bit of each byte of w that is below `limit` (at most 128).
constexpr uint64_t BytesBelow(uint64_t w, uint8_t limit) {
  uint64_t t = (w & ~kHighBits) + kOnes * (128 - limit);
  return ~(t | w) & kHighBits;
}

// The whole sequence at p[i] (ESC [) when the table does not know it under
// its first byte with bit 6 set: p[i + 2..i + 10) are readable. The table
// is looked at again under the first byte that is no digit and no ';' (a
// final byte without bit 6), else the sequence is parsed and, when it ends
// within those eight bytes, kept. Only sequences that parse are kept, so a
// known one needs no check of its final byte. Out of line: colour art
// seldom comes here.
[[gnu::noinline]] WholeSequence LearnedSequence(const char* p, size_t i, size_t n) {
  uint64_t w;
  std::memcpy(&w, p + i + 2, sizeof w);
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t x = w ^ (kOnes * '0');   // digits become 0-9, ';' 11
    uint64_t others = ~(BytesBelow(x, 10) | BytesBelow(x ^ (kOnes * 11), 1)) & kHighBits;
    if (others != 0) {
      unsigned final = static_cast<unsigned>(std::countr_zero(others)) / 8;   // its index in w
      uint64_t key = KnownKey(w, final);
      KnownSequence& k = gKnown[KnownPlace(key)];
      if (k.bytes == key && key != 0) return KnownHit(k, i, final);   // 0: ESC [ NUL, which no entry holds
      WholeSequence seq = ParsedSequence(p, i, n);
      if (seq.final != i + 2 + final) return seq;
      k.bytes = key;
      std::memcpy(k.params, gAnsi.Params, sizeof k.params);
      k.count = gAnsi.Count;
      k.seq = seq;
      return seq;
    }
  }
  return ParsedSequence(p, i, n);
}

// The known sequence whose bytes after ESC [ start at q (q[0..8) readable),
// and the index of its final byte in them; null when the table does not
// know it under its first byte with bit 6 set. Colour art's final bytes are
// letters, and no digit or ';' has bit 6 set: the first byte with it is
// taken for the final one, which is quicker to find than the first byte
// that is no digit and no ';'. The key then tells: a known sequence's bytes
// before its final one are all digits and ';'.
[[gnu::always_inline]] inline const KnownSequence* KnownAt(const char* q, unsigned& final) {
  uint64_t w;
  std::memcpy(&w, q, sizeof w);
  if constexpr (std::endian::native == std::endian::little) {
    if (uint64_t letters = w & (kOnes * 0x40); letters != 0) {
      // KnownKey's key, its mask made from the lowest of those bits itself
      // (the bits up to it, and one more for the final byte's top bit): the
      // mask need not wait for the final byte's index.
      uint64_t upToFinal = ((letters ^ (letters - 1)) << 1) | 1;
      uint64_t key = w & upToFinal;
      final = static_cast<unsigned>(std::countr_zero(letters)) / 8;
      const KnownSequence& k = gKnown[KnownPlace(key)];
      if (k.bytes == key) return &k;
    }
  }
  return nullptr;
}

// The run of glyphs at the start of p[0..n) written through `b`; returns the
// count of bytes taken. Sixteen bytes are looked at a time and, while they
// are all glyphs that end short of the window's right edge, stored as they
// are found: one loop both finds the run's end and stores it. A piece that
// ends the run is stored whole (see PcBlendShortRun); one that reaches the
// edge is stored up to it and the cursor goes on to the next row, the rest
// of the run left to the caller. The last few bytes of p go as a run of their
// own.
[[gnu::always_inline]] inline size_t GlyphRun(PcBatch& b, const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned plain = GlyphBits(v);
    size_t room = static_cast<size_t>(b.right - b.x + 1);
    if (plain == kAllGlyphs && room > 16) {
      PcStoreGlyphs16(b.row + (b.x - 1), v, static_cast<uint8_t>(b.attr));
      b.x += 16;
      continue;
    }
    size_t k = static_cast<size_t>(std::countr_one(plain));   // at most 16
    if (k < room) {
      PcBlendShortRun(b.row + (b.x - 1), p + i, k, static_cast<uint8_t>(b.attr));
      b.x += static_cast<int>(k);
      return i + k;
    }
    // The piece reaches the edge: up to it, and the rest on the next row
    // (when p[i + room..i + room + 16) is readable and the rest fits). In
    // line: PcBatchWrap here costs colour art a fifth of its time.
    PcBlendShortRun(b.row + (b.x - 1), p + i, room, static_cast<uint8_t>(b.attr));
    PcBatchReturn(b);
    PcBatchLineFeed(b);
    size_t rest = k - room;
    if (n - i < 32 || rest > static_cast<size_t>(b.right - gScreen.winLeft)) return i + room;
    PcBlendShortRun(b.row + (b.x - 1), p + i + room, rest, static_cast<uint8_t>(b.attr));
    b.x += static_cast<int>(rest);
    if (plain != kAllGlyphs) return i + k;
  }
#endif
  size_t k = PlainRun(p + i, n - i);
  PcBatchGlyphs(b, p + i, k, n - i);
  return i + k;
}

// How PlainText takes the glyphs right after a colour or forward sequence.
// True: a glyph followed by ESC is tested for first and stored alone, a
// branch that seldom fails where nearly every run is one glyph, and the
// index goes on without waiting for a run's length. False: the run after
// each such sequence is found and stored without a branch on its length,
// where the lengths vary and such a branch would often fail. Each piece of
// plain text chooses for the next from the runs it met; both ways render the
// same. A run that fills the whole sixteen bytes looked at is no gain for
// the branch-free store (the loop takes its rest as the other way would),
// so it speaks for the test for one glyph, as a run of one glyph does; the
// runs that speak against that test are those the store takes whole.
bool gOneGlyphFirst = false;
// A piece of plain text at least this long chooses; it leaves its own way
// when more than one run in so many bytes is of the other kind.
constexpr size_t kChoosingBytes = 256;
constexpr size_t kRunsToLeaveOneGlyph = 24;
constexpr size_t kRunsToTakeOneGlyph = 48;

// Plain text from p[i]: glyph runs, line ends and whole ESC [ sequences
// (none leaves the plain-text state), up to the first byte only the table
// takes (or a stop byte). Returns its index, or n; i when the cursor is
// outside the window (the table's steps then take the next byte).
//
// The screen is written through a batch. Colours and cursor-forward (colour
// art's usual sequences) act on the batch; any other sequence is carried
// out by the executor with the batch closed.
//
// One copy for each way of gOneGlyphFirst, each with all it calls (the
// sequence reader above all) in line.
template <bool kOneGlyphFirst>
[[gnu::noinline, gnu::flatten]] size_t PlainText(const char* p, size_t i, size_t n, uint32_t stops) {
  const bool lineEndsStop = ((stops >> '\r') & 1) != 0, feedsStop = ((stops >> '\n') & 1) != 0;
  PcBatch b;
  if (!PcOpenBatch(b)) return i;
  size_t opened = i;
  const size_t first = i;
  unsigned counted = 0;   // runs that speak for the other way (see the end)
  // i < wholeEnd: p[i..i + 10) readable, room for the table's look-up.
  const size_t wholeEnd = n < 10 ? 0 : n - 9;
  // i < wideEnd: p[i..i + 34) readable, a sequence of up to ten bytes and
  // the sixteen after it.
  const size_t wideEnd = n < 34 ? 0 : n - 33;
  while (i < n) {
    uint8_t c = static_cast<uint8_t>(p[i]);
    if (c >= 32) {
      // One glyph between two sequences (colour art's usual case) is stored
      // as it is; a longer run of glyphs (and blanks) in one piece. Either
      // way the byte after is no glyph: it is dispatched straight away.
      if (i + 1 < n && static_cast<uint8_t>(p[i + 1]) == kEsc) {
        PcBatchGlyph(b, c);
        ++i;
        c = kEsc;
      } else {
        size_t run = GlyphRun(b, p + i, n - i);
        if constexpr (kOneGlyphFirst) counted += run < 16;   // runs of 2-15 glyphs (and a lone one)
        i += run;
        if (i == n) break;
        c = static_cast<uint8_t>(p[i]);
      }
    }
    if (c == kEsc) {
      // Far from the end (colour art's usual case) one test of the length
      // serves both the '[' and the table's look-up; a known sequence goes
      // straight on to its action, the index after it taken from the bytes,
      // not the table (no wait for the load).
      //
      // Without the test for one glyph, the length tested is that of the
      // longest sequence and the sixteen bytes after it, and a known sequence
      // also counts the glyphs after it from bytes read with it, not from a
      // read at its end: the index after those glyphs then waits for one
      // load, not for two in a row.
      WholeSequence seq;
      [[maybe_unused]] int after = -1;   // the glyphs right after, when counted with the sequence (at most 16)
      if (i < (kOneGlyphFirst ? wholeEnd : wideEnd) && p[i + 1] == '[') {
        unsigned final = 0;
        if (const KnownSequence* k = KnownAt(p + i + 2, final)) {
          KnownParams(*k);
          seq = k->seq;
#if defined(__SSE2__)
          if (!kOneGlyphFirst) {
            // p[i + 2..i + 34): the sequence's bytes, and the sixteen after it.
            unsigned low = GlyphBits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 2)));
            unsigned high = GlyphBits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 18)));
            uint32_t glyphs = (low | (high << 16)) >> (final + 1);
            after = __builtin_ctz(~glyphs | 0x10000u);
          }
#endif
          i += 2 + final + 1;
        } else {
          seq = LearnedSequence(p, i, n);
          if (seq.final == 0) break;
          i = seq.final + 1;
        }
      } else {
        if (i + 1 == n || p[i + 1] != '[') break;
        seq = ParsedSequence(p, i, n);
        if (seq.final == 0) break;
        i = seq.final + 1;
      }
      if (seq.onBatch) {
        b.attr = AnsiRendition(b.attr, gAnsi.Reverse, seq.colours);
        b.x = AnsiForwardColumn(b.x, seq.forward, b.right);
#if defined(__SSE2__)
        // The glyphs right after (none, one or a few in colour art) stored
        // without a branch on their count, when they end short of the edge;
        // a longer run goes on at the top of the loop.
        if (!kOneGlyphFirst && (after >= 0 || n - i >= 16)) {
          int k = after >= 0 ? after : __builtin_ctz(~GlyphBits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));   // at most 16
          counted += k == 1 || k == 16;   // runs of one glyph, and those filling the sixteen bytes
          if (k <= b.right - b.x) {
            PcStoreShortRun(b.row + (b.x - 1), p + i, static_cast<size_t>(k), static_cast<uint8_t>(b.attr));
            b.x += k;
            i += static_cast<size_t>(k);
          }
        }
#endif
      } else {
        PcCloseBatch(b);
        AnsiExecute(seq.finalByte);
        if (!PcOpenBatch(b)) return i;
        opened = i;
      }
      continue;
    }
    // The line ends as the table's steps for them in plain text do.
    if (c == '\r' && !lineEndsStop) {
      PcBatchReturn(b);
      // CR LF, a screen file's line end, in one step.
      if (i + 1 < n && p[i + 1] == '\n' && !feedsStop) {
        PcBatchLineFeed(b);
        ++i;
      }
    } else if (c == '\n' && !feedsStop) {
      PcBatchLineFeed(b);
    } else {
      break;
    }
    ++i;
  }
  if (i != opened) PcCloseBatch(b);
  // Without the test for one glyph, many runs of one glyph (or of sixteen
  // and more) choose it; with it, many runs of 2-15 glyphs leave it.
  const size_t perRun = kOneGlyphFirst ? kRunsToLeaveOneGlyph : kRunsToTakeOneGlyph;
  if (i - first >= kChoosingBytes) gOneGlyphFirst = kOneGlyphFirst != (counted > (i - first) / perRun);
  return i;
}

}  // namespace

size_t AnsiWriteUntil(std::string_view s, uint32_t stops) {
  const char* p = s.data();
  size_t i = 0, n = s.size();
  while (i < n) {
    if (gAnsi.State == kText) {
      i = gOneGlyphFirst ? PlainText<true>(p, i, n, stops) : PlainText<false>(p, i, n, stops);
      if (i == n) break;
    }
    size_t next = Recognise(p, i, n, stops);
    if (next == i) break;   // a stop byte
    i = next;
  }
  return i;
}

void AnsiWrite(std::string_view s) { AnsiWriteUntil(s, 0); }

void AnsiChar(uint8_t b) { Recognise(reinterpret_cast<const char*>(&b), 0, 1, 0); }

void InstallAnsiDevice() { gAnsi = AnsiInterpreter{}; }
