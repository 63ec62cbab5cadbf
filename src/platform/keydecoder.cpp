// Escape sequences of xterm, VT220-style terminals, tmux/screen and the Linux
// console turned into PC keys. Pure: bytes and times in, keys out.
#include "platform/keydecoder.h"

namespace {

constexpr uint8_t kEsc = 27, kCr = 13, kLf = 10, kBs = 8, kDel = 0x7F;
constexpr uint8_t kScanCtrlAt = 0x03;     // Ctrl-@ (NUL) on a PC keyboard
constexpr uint8_t kScanBackTab = 0x0F;    // Shift-Tab
constexpr size_t kMaxSequence = 16;       // longer is no key sequence of ours

// PC scan codes of the letters A..Z (the Alt+letter keys).
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

bool IsLetter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
PcKey Ext(uint8_t scan) { return PcKey{0, scan}; }

// Looks `key` up in a table of {key, scan} pairs; 0 when it is not there.
template <typename Table>
uint8_t Lookup(const Table& table, int key) {
  for (const auto& e : table)
    if (e.key == key) return e.scan;
  return 0;
}

// Final letter of a CSI or SS3 sequence: arrows, Home/End, F1-F4. 0 when unknown.
uint8_t LetterKeyScan(uint8_t f) { return Lookup(kKeySequenceLetters, f); }

// Number of a "CSI n ~" key: Home/End in both VT220 and rxvt forms, editing keys, F1-F12.
uint8_t TildeKeyScan(int n) { return Lookup(kKeySequenceNumbers, n); }

// Keypad in application mode (SS3 M, SS3 j..y): the characters it stands for.
uint8_t KeypadChar(uint8_t f) {
  if (f == 'M') return kCr;
  static const char kPad[] = "*+,-./0123456789";  // SS3 j .. SS3 y
  if (f >= 'j' && f <= 'y') return static_cast<uint8_t>(kPad[f - 'j']);
  return 0;
}

void FeedPlain(KeyDecoder& d, uint8_t b, int64_t nowMs, std::vector<PcKey>& out);

// Emits the pending bytes as ordinary keys (an ESC and what followed it).
void PassThrough(KeyDecoder& d, std::vector<PcKey>& out) {
  std::string bytes;
  bytes.swap(d.pending);
  for (char c : bytes) out.push_back(PcKey{static_cast<uint8_t>(c), 0});
}

// A pending "ESC O" that is no SS3 sequence: Alt-O when both came in one read.
void FlushEscO(KeyDecoder& d, std::vector<PcKey>& out) {
  if (d.escEndedRead) {
    PassThrough(d, out);
    return;
  }
  d.pending.clear();
  out.push_back(Ext(AltScanCode('O')));
}

// One complete sequence in d.pending decoded, or passed through when unknown.
void Finish(KeyDecoder& d, PcKey k, std::vector<PcKey>& out) {
  if (k.ch == 0 && k.scan == 0) {
    PassThrough(d, out);
    return;
  }
  d.pending.clear();
  out.push_back(k);
}

// Decodes "ESC [ params final".
PcKey DecodeCsi(const std::string& s) {
  uint8_t f = static_cast<uint8_t>(s.back());
  if (s.size() == 4 && s[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (f >= 'A' && f <= 'E') return Ext(static_cast<uint8_t>(kScanF1 + f - 'A'));
    return PcKey{};
  }
  if (uint8_t scan = LetterKeyScan(f)) return Ext(scan);  // modifiers (1;5A) give the plain key
  if (f == 'G') return Ext(kScanCentre);                   // the Linux console's keypad 5
  if (f == 'Z') return Ext(kScanBackTab);
  if (f == '~') {
    int n = 0;
    size_t i = 2;
    // Past 99 no key matches: the count stops there, so no length of digits overflows.
    for (; i + 1 < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) n = n > 99 ? n : n * 10 + (s[i] - '0');
    if (i == 2 || n > 99) return PcKey{};
    if (uint8_t scan = TildeKeyScan(n)) return Ext(scan);
  }
  return PcKey{};
}

// Continues a sequence that begins with ESC.
void FeedSequence(KeyDecoder& d, uint8_t b, int64_t nowMs, std::vector<PcKey>& out) {
  d.pending.push_back(static_cast<char>(b));
  d.pendingSinceMs = nowMs;
  const std::string& s = d.pending;
  if (s.size() == 2) {
    if (b == '[' || b == 'O') return;  // CSI / SS3 (or Alt-O, decided by what follows)
    if (IsLetter(b) && !d.escEndedRead) {
      Finish(d, Ext(AltScanCode(b)), out);
      return;
    }
    // ESC and another byte: a lone ESC, then that byte as it comes.
    d.pending.clear();
    out.push_back(PcKey{kEsc, 0});
    FeedPlain(d, b, nowMs, out);
    return;
  }
  if (s[1] == 'O') {
    if (b >= '0' && b <= '9' && s.size() < 5) return;  // SS3 with a modifier digit
    uint8_t scan = (b >= 0x40 && b <= 0x7E) ? LetterKeyScan(b) : 0;
    if (scan) {
      Finish(d, Ext(scan), out);
    } else if (uint8_t c = KeypadChar(b); c && s.size() == 3) {
      Finish(d, PcKey{c, 0}, out);
    } else if (s.size() == 3) {
      // ESC O and something else: that was Alt-O (or ESC and O), then the byte.
      d.pending.pop_back();
      FlushEscO(d, out);
      FeedPlain(d, b, nowMs, out);
    } else if (b >= 0x40 && b <= 0x7E) {
      PassThrough(d, out);
    } else {
      d.pending.pop_back();
      PassThrough(d, out);
      FeedPlain(d, b, nowMs, out);
    }
    return;
  }
  // CSI.
  if (s.size() == 3 && b == '[') return;           // Linux console function key follows
  bool linuxKey = s.size() == 4 && s[2] == '[';
  if (!linuxKey && b >= 0x20 && b <= 0x3F) {       // parameter and intermediate bytes
    if (s.size() >= kMaxSequence) PassThrough(d, out);
    return;
  }
  if (b >= 0x40 && b <= 0x7E) {
    Finish(d, DecodeCsi(s), out);
    return;
  }
  // A byte that cannot be part of a sequence: what came before passes through,
  // the byte itself starts afresh (it may be a new ESC).
  d.pending.pop_back();
  PassThrough(d, out);
  FeedPlain(d, b, nowMs, out);
}

// A byte outside any sequence.
void FeedPlain(KeyDecoder& d, uint8_t b, int64_t nowMs, std::vector<PcKey>& out) {
  bool afterCr = d.afterCr;
  d.afterCr = false;
  switch (b) {
    case kEsc:
      d.pending.assign(1, static_cast<char>(kEsc));
      d.pendingSinceMs = nowMs;
      d.escEndedRead = false;
      return;
    case kCr:
      d.afterCr = true;
      out.push_back(PcKey{kCr, 0});
      return;
    case kLf:
      if (!afterCr) out.push_back(PcKey{kCr, 0});
      return;
    case kDel:
    case kBs:
      out.push_back(PcKey{kBs, 0});
      return;
    case 0:
      if (!afterCr) out.push_back(Ext(kScanCtrlAt));
      return;
    default:
      out.push_back(PcKey{b, 0});
      return;
  }
}

}  // namespace

PcKey DecodeKeySequence(std::string_view seq) {
  if (seq.size() < 3 || seq[0] != kEsc) return PcKey{};
  if (seq[1] == '[') return DecodeCsi(std::string(seq));
  if (seq[1] != 'O') return PcKey{};
  uint8_t f = static_cast<uint8_t>(seq.back());
  for (size_t i = 2; i + 1 < seq.size(); ++i)  // only modifier digits may come between
    if (seq[i] < '0' || seq[i] > '9') return PcKey{};
  if (uint8_t scan = LetterKeyScan(f)) return Ext(scan);
  if (seq.size() == 3)
    if (uint8_t c = KeypadChar(f)) return PcKey{c, 0};
  return PcKey{};
}

uint8_t AltScanCode(uint8_t letter) {
  if (letter >= 'a' && letter <= 'z') return kLetterScan[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return kLetterScan[letter - 'A'];
  return 0;
}

void KeyDecoderFeed(KeyDecoder& d, uint8_t b, int64_t nowMs, std::vector<PcKey>& out) {
  KeyDecoderTick(d, nowMs, out);  // a byte after the pause does not join an old ESC
  if (d.pending.empty())
    FeedPlain(d, b, nowMs, out);
  else
    FeedSequence(d, b, nowMs, out);
}

void KeyDecoderTick(KeyDecoder& d, int64_t nowMs, std::vector<PcKey>& out) {
  if (d.pending.empty() || nowMs - d.pendingSinceMs < kLoneEscTimeoutMs) return;
  d.afterCr = false;
  if (d.pending.size() == 2 && d.pending[1] == 'O') {  // ESC O alone: Alt-O
    FlushEscO(d, out);
    return;
  }
  PassThrough(d, out);
}

void KeyDecoderEndOfRead(KeyDecoder& d) {
  if (d.pending.size() == 1) d.escEndedRead = true;
}

int KeyDecoderTimeoutMs(const KeyDecoder& d, int64_t nowMs) {
  if (d.pending.empty()) return -1;
  int64_t left = d.pendingSinceMs + kLoneEscTimeoutMs - nowMs;
  return left > 0 ? static_cast<int>(left) : 0;
}
