// Merged key input from the caller and the sysop (the sysop's hot keys
// answered through their table), and the line-input routines. Every wait
// blocks in WaitForInput.
#include "doorkit/keys.h"

#include <algorithm>

#include "doorkit/callrecord.h"
#include "doorkit/chat.h"
#include "doorkit/console.h"
#include "doorkit/fossil.h"
#include "doorkit/inactivity.h"
#include "doorkit/pollbudget.h"
#include "doorkit/sysopkeys.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/keydecoder.h"
#include "platform/link.h"
#include "platform/terminal.h"
#include "platform/text.h"

namespace {
constexpr uint8_t kBs = 8, kCr = 13, kEsc = 27, kCtrlZ = 26, kE0 = 0xE0;
constexpr int kEscWaitMs = 50, kSequenceWaitMs = 10;
// An empty KeyAvailable polls the link and the terminal again only after this
// long, so a display loop that asks every few bytes does no system call per ask.
constexpr int kPollEveryMs = 4;
// Longest single block while waiting; a signal or a console viewer is seen by then.
constexpr int kWaitSliceMs = 1000;

// The clock itself is read only on every so many asks. A display asks once
// in ten bytes and plays the bytes of the asks that need no clock in one
// piece, so this also sets its pieces' length (about 2.5 KiB): each piece
// costs a pass of its loop, and the asks take microseconds at a pty's pace.
constexpr unsigned kAsksPerClockRead = 256;

bool LocalKeyWaiting() { return !gTerm.keys.empty() || (gTerm.present && TermKeyWaiting()); }

// Both sides asked now, without the poll interval.
bool KeyWaitingNow() { return LocalKeyWaiting() || RemoteKeyAvailable(); }

// Sequences the door gives a meaning of its own, before the shared forms:
// ESC [ K is End on the door's side, and the E0h forms of PC terminals.
struct SequenceKey {
  std::string_view seq;
  uint16_t ext;
};
constexpr SequenceKey kCallerOnlySequences[] = {
    {"\x1b[K", kExtEnd},
    {"\xE0H", kExtUp}, {"\xE0P", kExtDown}, {"\xE0K", kExtLeft}, {"\xE0M", kExtRight},
};
// The PC keys the door acts on, as the extended codes GetKey reports.
struct ScanKey {
  uint8_t scan;
  uint16_t ext;
};
constexpr ScanKey kScanExtKeys[] = {
    {kScanUp, kExtUp}, {kScanRight, kExtRight}, {kScanDown, kExtDown},
    {kScanLeft, kExtLeft}, {kScanHome, kExtHome}, {kScanEnd, kExtEnd},
};
// Longer is no key sequence: it is swallowed as it stands.
constexpr size_t kMaxSequence = 16;

CallerKey Done(uint8_t ch, uint16_t ext = 0) { return CallerKey{true, ch, ext}; }

// A complete sequence: its key, or swallowed.
CallerKey FinishSequence(CallerKeyDecoder& d) {
  std::string seq;
  seq.swap(d.seq);
  d.stage = CallerKeyStage::kIdle;
  for (const SequenceKey& k : kCallerOnlySequences)
    if (k.seq == seq) return Done(0, k.ext);
  PcKey k = DecodeKeySequence(seq);
  // The keypad's Enter in application mode. The door never asks for that
  // mode, and SyncTERM sends F5 as SS3 t, so no other keypad form types a key.
  if (k.ch == kCr) return Done(kCr);
  if (k.ch != 0) return Done(0);
  for (const ScanKey& s : kScanExtKeys)
    if (s.scan == k.scan && k.scan != 0) return Done(0, s.ext);
  return Done(0);                      // a key the door has no use for (F1-F12, Ins, Del, PgUp...)
}

// The sequence cannot go on: it counts as ESC, its bytes consumed.
CallerKey AbandonSequence(CallerKeyDecoder& d) {
  uint8_t first = static_cast<uint8_t>(d.seq[0]);
  d.seq.clear();
  d.stage = CallerKeyStage::kIdle;
  return Done(first);
}

bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool IsParameter(uint8_t b) { return b >= 0x20 && b <= 0x3F; }

// Waits until a caller byte is there or `ms` pass; true when one is.
bool AwaitRemoteByte(int ms) {
  int64_t end = MonotonicMs() + ms;
  for (;;) {
    if (RemoteKeyAvailable()) return true;
    int64_t left = end - MonotonicMs();
    if (left <= 0) return false;
    // A sysop key already queued makes the wait return at once: no spinning on it.
    if (!gTerm.keys.empty())
      SleepMs(1);
    else
      WaitForInput(static_cast<int>(left));
  }
}

// The rest of a sequence that began with `first`: bytes already queued are
// taken at once; the wait applies only while nothing more has arrived.
uint8_t DecodeRemoteSequence(uint8_t first) {
  CallerKeyDecoder d;
  CallerKey k = CallerKeyFeed(d, first);
  while (!k.done) {
    // A sequence split on its way (a network, a BBS in between) gets the
    // ESC wait for every byte; E0h may be a typed CP437 character and waits less.
    int wait = d.stage == CallerKeyStage::kE0 ? kSequenceWaitMs : kEscWaitMs;
    if (AwaitRemoteByte(wait)) {
      CheckCarrier();
      k = CallerKeyFeed(d, LinkReceive());
    } else {
      k = CallerKeyTimeout(d);
    }
  }
  if (k.ext != 0) gDoor.ExtKey = k.ext;
  return k.ch;
}

// The sysop's extended keys: hot keys and cursor keys; another key is
// answered with its scan code.
uint8_t LocalExtendedKey(uint8_t scan) {
  if (const SysopKey* k = FindSysopKey(scan)) {
    if (k->action == SysopAction::kChat)
      SysopChat(gDoor.Ansi);
    else
      RunSysopKey(*k, scan);
    return k->reply;
  }
  for (const ScanKey& s : kScanExtKeys) {
    if (s.scan == scan) {
      gDoor.ExtKey = s.ext;
      return 0;
    }
  }
  return scan;
}

void EchoErase() { WriteStr("\b \b"); }
}  // namespace

CallerKey CallerKeyFeed(CallerKeyDecoder& d, uint8_t b) {
  using S = CallerKeyStage;
  switch (d.stage) {
    case S::kIdle:
      if (b != kEsc && b != kE0) return Done(b);
      d.seq.assign(1, static_cast<char>(b));
      d.stage = b == kEsc ? S::kEsc : S::kE0;
      return CallerKey{};
    case S::kE0: {
      d.seq.push_back(static_cast<char>(b));
      for (const SequenceKey& k : kCallerOnlySequences)
        if (k.seq == d.seq) return FinishSequence(d);
      return AbandonSequence(d);       // E0h, the byte after it consumed
    }
    case S::kEsc:
      d.seq.push_back(static_cast<char>(b));
      if (b == '[') d.stage = S::kCsi;
      else if (b == 'O') d.stage = S::kSs3;
      else return AbandonSequence(d);  // ESC and another key (an Alt key): ESC, the key consumed
      return CallerKey{};
    case S::kCsi:
      d.seq.push_back(static_cast<char>(b));
      if (d.seq.size() == 3 && b == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
        d.stage = S::kLinuxFn;
        return CallerKey{};
      }
      if (IsFinal(b)) return FinishSequence(d);
      if (!IsParameter(b)) return AbandonSequence(d);
      // An over-long sequence is no key: what follows up to its final byte
      // is swallowed with it, none of it stored.
      if (d.seq.size() > kMaxSequence) d.seq.resize(kMaxSequence);
      return CallerKey{};
    case S::kLinuxFn:
      d.seq.push_back(static_cast<char>(b));
      return FinishSequence(d);
    case S::kSs3:
      d.seq.push_back(static_cast<char>(b));
      if (IsFinal(b)) return FinishSequence(d);
      if (b >= '0' && b <= '9' && d.seq.size() < 5) return CallerKey{};  // a modifier digit
      return AbandonSequence(d);
  }
  return Done(b);
}

CallerKey CallerKeyTimeout(CallerKeyDecoder& d) {
  if (d.stage == CallerKeyStage::kIdle) return CallerKey{};
  return AbandonSequence(d);
}

KeySet MakeKeySet(std::string_view chars) {
  KeySet s;
  for (char c : chars) s.set(static_cast<uint8_t>(c));
  return s;
}

bool KeyAvailable() {
  if (!gTerm.keys.empty()) return true;
  PollBudget& b = gPollBudget;
  if (b.nextPollMs != 0 && b.asksToClockRead > 0) {
    --b.asksToClockRead;
    return false;
  }
  b.asksToClockRead = kAsksPerClockRead;
  int64_t now = MonotonicCoarseMs();   // asked on every key of a flood: the cheap clock
  if (now < b.nextPollMs) return false;
  TermPaint(false);
  if (KeyWaitingNow()) return true;
  b.nextPollMs = now + kPollEveryMs;
  return false;
}

unsigned QuietKeyChecks() {
  return (gTerm.keys.empty() && gPollBudget.nextPollMs != 0) ? gPollBudget.asksToClockRead : 0;
}

void SkipKeyChecks(unsigned n) { gPollBudget.asksToClockRead -= std::min(n, gPollBudget.asksToClockRead); }

void WaitForKeyEvent(int timeoutMs) {
  gPollBudget.nextPollMs = 0;
  if (KeyWaitingNow()) return;
  int t = timeoutMs;
  if (gTerm.present) {
    int d = KeyDecoderTimeoutMs(gTerm.decoder, MonotonicMs());
    if (d >= 0 && (t < 0 || d < t)) t = d;
  }
  WaitForInput(IdleBoundedWait(t));
  KeyWaitEnded(KeyAvailable());
}

uint8_t GetKey() {
  gPollBudget.nextPollMs = 0;
  if (RemoteKeyAvailable()) {
    CheckCarrier();
    uint8_t b1 = LinkReceive();
    if (b1 == kEsc || b1 == kE0) return DecodeRemoteSequence(b1);
    return b1;
  }
  if (LocalKeyWaiting()) {
    PcKey k = TermReadKey();
    if (k.ch != 0) return k.ch;
    return LocalExtendedKey(k.scan);
  }
  return 0;
}

uint8_t InputLine(std::string& text, uint8_t max) {
  WriteStr(text);
  return InputLineInPlace(text, max);
}

uint8_t InputLineInPlace(std::string& text, uint8_t max) {
  int limit = std::max<int>(max, static_cast<int>(text.size()));
  uint8_t key;
  for (;;) {
    gDoor.ExtKey = 0;
    key = GetKey();
    bool nothing = key == 0 && gDoor.ExtKey == 0;
    if (key == kBs && !text.empty()) {
      text.pop_back();
      EchoErase();
    }
    if (gDoor.ExtKey >= kExtUp && gDoor.ExtKey <= kExtLeft) key = 0;
    if (key == kCtrlZ) return kCtrlZ;
    if (static_cast<int>(text.size()) < limit && key >= 32) {
      text += static_cast<char>(key);
      WriteChar(key);
      if (static_cast<int>(text.size()) == limit) key = kCr;
    }
    if (gDoor.ExtKey != 0 || static_cast<int>(text.size()) > limit - 1 || key == kCr || key == kEsc) break;
    if (nothing) WaitForKeyEvent(kWaitSliceMs);
  }
  return key;
}

void InputText(std::string& text, uint8_t max) {
  text.clear();
  uint8_t key = 0;
  while (key != kCr) {
    if (!KeyAvailable()) {
      WaitForKeyEvent(kWaitSliceMs);
      continue;
    }
    key = GetKey();
    if (key == kBs) {
      if (!text.empty()) {
        text.pop_back();
        EchoErase();
      }
    } else if (key == kEsc) {
      // Ignored. GetKey has taken every sequence whole, so reading on here
      // would only eat the next key typed.
    } else if (key >= 32 && key <= 126 && text.size() < max) {
      text += static_cast<char>(key);
      WriteChar(key);
    }
  }
}

uint8_t WaitForKeyIn(const KeySet& set) {
  uint8_t key = 255;
  while (!set.test(key)) {
    if (KeyAvailable())
      key = UpperChar(GetKey());
    else
      WaitForKeyEvent(kWaitSliceMs);
  }
  return key;
}

void WaitForEnter() { WaitForKeyIn(MakeKeySet("\r")); }
