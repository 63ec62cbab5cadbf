// Merged key input from the caller and the sysop, the sysop's hot keys, and
// the line-input routines. Every wait blocks in WaitForInput.
#include "doorkit/keys.h"

#include <algorithm>

#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "doorkit/chat.h"
#include "doorkit/console.h"
#include "doorkit/external.h"
#include "doorkit/fossil.h"
#include "doorkit/inactivity.h"
#include "doorkit/statusline.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/link.h"
#include "platform/terminal.h"

namespace {
constexpr uint8_t kBs = 8, kCr = 13, kEsc = 27, kCtrlZ = 26, kE0 = 0xE0;
constexpr int kEscWaitMs = 50, kSequenceWaitMs = 10;
// An empty KeyAvailable polls the link and the terminal again only after this
// long, so a display loop that asks every few bytes does no system call per ask.
constexpr int kPollEveryMs = 4;
// Longest single block while waiting; a signal or a console viewer is seen by then.
constexpr int kWaitSliceMs = 1000;
// Alt-A toggles the sysop-away stand-in of Scroll Lock (terminals do not send
// Scroll Lock itself).
constexpr uint8_t kScanAltA = 0x1E;

// The clock itself is read only on every few asks.
constexpr unsigned kAsksPerClockRead = 32;

int64_t gNextPollMs = 0;   // before this, an empty KeyAvailable answers without polling
unsigned gAsksToClockRead = 0;

bool LocalKeyWaiting() { return !gTerm.keys.empty() || (gTerm.present && TermKeyWaiting()); }

// Both sides asked now, without the poll interval.
bool KeyWaitingNow() { return LocalKeyWaiting() || RemoteKeyAvailable(); }

uint8_t UpperKey(uint8_t k) { return (k >= 'a' && k <= 'z') ? static_cast<uint8_t>(k - 'a' + 'A') : k; }

// The rest of a remote ESC sequence: ESC [ letter gives a cursor key.
uint8_t DecodeRemoteEscape() {
  DelayMs(kEscWaitMs);
  if (!KeyWaitingNow()) return kEsc;
  if (ReadRemoteChar() != '[') return kEsc;
  DelayMs(kSequenceWaitMs);
  if (!KeyWaitingNow()) return kEsc;
  switch (ReadRemoteChar()) {
    case 'A': gDoor.ExtKey = kExtUp; return 0;
    case 'B': gDoor.ExtKey = kExtDown; return 0;
    case 'C': gDoor.ExtKey = kExtRight; return 0;
    case 'D': gDoor.ExtKey = kExtLeft; return 0;
    case 'H': gDoor.ExtKey = kExtHome; return 0;
    case 'K': gDoor.ExtKey = kExtEnd; return 0;
    default: return kEsc;
  }
}

// The PC form some terminals send: E0h then the scan letter.
uint8_t DecodeRemoteE0() {
  DelayMs(kSequenceWaitMs);
  if (!KeyWaitingNow()) return kE0;
  switch (ReadRemoteChar()) {
    case 'H': gDoor.ExtKey = kExtUp; return 0;
    case 'P': gDoor.ExtKey = kExtDown; return 0;
    case 'K': gDoor.ExtKey = kExtLeft; return 0;
    case 'M': gDoor.ExtKey = kExtRight; return 0;
    default: return kE0;
  }
}

void ChangeTime(int delta) {
  gDoor.TimeLeft = static_cast<int16_t>(gDoor.TimeLeft + delta);
  ShowStatusLine(gDoor.StatusPage);
}

// The sysop's extended keys: hot keys, cursor keys and status pages.
uint8_t LocalExtendedKey(uint8_t scan) {
  switch (scan) {
    case kScanAltC: SysopChat(gDoor.Ansi); return '.';
    case kScanAltH: HangUp();
    case kScanAltJ: ShellToDos(); return '$';
    case kScanPgUp: ChangeTime(1); return ' ';
    case kScanPgDn: ChangeTime(-1); return ' ';
    case kScanUp: gDoor.ExtKey = kExtUp; return 0;
    case kScanHome: gDoor.ExtKey = kExtHome; return 0;
    case kScanEnd: gDoor.ExtKey = kExtEnd; return 0;
    case kScanRight: gDoor.ExtKey = kExtRight; return 0;
    case kScanLeft: gDoor.ExtKey = kExtLeft; return 0;
    case kScanDown: gDoor.ExtKey = kExtDown; return 0;
    case kScanAltA: TermToggleAway(); return 0;
    default: break;
  }
  if (scan >= kScanF1 && scan <= kScanF10) {
    ShowStatusLine(scan - kScanF1 + 1);
    return 0;
  }
  return scan;
}

void EchoErase() { WriteStr("\b \b"); }
}  // namespace

KeySet MakeKeySet(std::string_view chars) {
  KeySet s;
  for (char c : chars) s.set(static_cast<uint8_t>(c));
  return s;
}

bool KeyAvailable() {
  if (!gTerm.keys.empty()) return true;
  if (gNextPollMs != 0 && gAsksToClockRead > 0) {
    --gAsksToClockRead;
    return false;
  }
  gAsksToClockRead = kAsksPerClockRead;
  int64_t now = MonotonicMs();
  if (now < gNextPollMs) return false;
  TermPaint(false);
  if (KeyWaitingNow()) return true;
  gNextPollMs = now + kPollEveryMs;
  return false;
}

unsigned QuietKeyChecks() { return (gTerm.keys.empty() && gNextPollMs != 0) ? gAsksToClockRead : 0; }

void SkipKeyChecks(unsigned n) { gAsksToClockRead -= std::min(n, gAsksToClockRead); }

void ForgetQuietKeyChecks() {
  gNextPollMs = 0;
  gAsksToClockRead = 0;
}

void WaitForKeyEvent(int timeoutMs) {
  gNextPollMs = 0;
  if (KeyWaitingNow()) return;
  int t = timeoutMs;
  if (gTerm.present) {
    int d = KeyDecoderTimeoutMs(gTerm.decoder, MonotonicMs());
    if (d >= 0 && (t < 0 || d < t)) t = d;
  }
  WaitForKeyOrIdleEnd(t);
}

uint8_t GetKey() {
  gNextPollMs = 0;
  if (RemoteKeyAvailable()) {
    CheckCarrier();
    uint8_t b1 = LinkReceive();
    if (b1 == kEsc) return DecodeRemoteEscape();
    if (b1 == kE0) return DecodeRemoteE0();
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
      if (KeyAvailable() && GetKey() == '[' && KeyAvailable()) GetKey();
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
      key = UpperKey(GetKey());
    else
      WaitForKeyEvent(kWaitSliceMs);
  }
  return key;
}

void WaitForEnter() { WaitForKeyIn(MakeKeySet("\r")); }
