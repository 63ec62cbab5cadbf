// The inactivity limit of the key wait.
#include "doorkit/inactivity.h"

#include <algorithm>

#include "config/log.h"
#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "platform/clock.h"

namespace {
constexpr int64_t kLimitMs = 10 * 60 * 1000;
constexpr int64_t kWarnBeforeMs = 60 * 1000;
// A gap this long between two key waits means the door was busy, not idle.
constexpr int64_t kBusyGapMs = 2000;
constexpr const char* kIdleWarning = "Are you still there? Press a key within one minute to stay on line.";
constexpr const char* kIdleEnd = "No key pressed for 10 minutes, returning you to the BBS";
constexpr const char* kIdleLog = "! No key from the caller for 10 minutes, call ended";
constexpr uint8_t kLightRed = 12;
constexpr int kEndPauseSeconds = 2;

int64_t gLimitMs = kLimitMs, gWarnBeforeMs = kWarnBeforeMs;
// Both stamps are monotonic milliseconds; -1 means not started, so the next IdleBoundedWait begins
// a fresh count.
int64_t gLastActivityMs = -1;
int64_t gLastWaitEndMs = -1;
bool gWarned = false;

// Shown once per idle stretch, as gWarned holds until activity or a new limit clears it; the
// colours are put back because the caller may be in the middle of an input line.
void Warn() {
  gWarned = true;
  uint8_t fg = gDoor.CurFg, bg = gDoor.CurBg;
  SetColor(kLightRed, 0);
  WriteLine("");
  WriteLine(kIdleWarning);
  SetColor(fg, bg);
}

[[noreturn]] void EndIdleCall() {
  SetColor(kLightRed, 0);
  WriteLine("");
  WriteLine(kIdleEnd);
  WriteLog(kIdleLog);
  WaitSeconds(kEndPauseSeconds);
  EndDoor(0);
}
}  // namespace

void NoteActivity() {
  gLastActivityMs = MonotonicMs();
  gWarned = false;
}

void SetInactivityLimit(int64_t limitMs, int64_t warnBeforeMs) {
  gLimitMs = limitMs > 0 ? limitMs : kLimitMs;
  // The lead is capped at the limit so their difference is not negative: a limit of 30000 with the
  // default lead of 60000 gives a lead of 30000, and the warning comes at the first wait.
  gWarnBeforeMs = warnBeforeMs > 0 ? std::min(warnBeforeMs, gLimitMs) : std::min(kWarnBeforeMs, gLimitMs);
  gLastActivityMs = gLastWaitEndMs = -1;
  gWarned = false;
}

int IdleBoundedWait(int timeoutMs) {
  int64_t now = MonotonicMs();
  if (gLastActivityMs < 0 || gLastWaitEndMs < 0 || now - gLastWaitEndMs > kBusyGapMs) NoteActivity();
  int64_t idle = now - gLastActivityMs;
  if (idle >= gLimitMs) EndIdleCall();
  if (!gWarned && idle >= gLimitMs - gWarnBeforeMs) Warn();
  // Time to the next event. By default an idle time of 100000 leaves 440000 until the warning;
  // warned at 540000, 60000 remain until the end.
  int64_t next = gWarned ? gLimitMs - idle : gLimitMs - gWarnBeforeMs - idle;
  int t = timeoutMs;
  // A negative timeoutMs sets no bound of its own, so the next event alone ends the wait.
  if (t < 0 || next < t) t = static_cast<int>(std::max<int64_t>(next, 0));
  return t;
}

void KeyWaitEnded(bool keyWaiting) {
  if (keyWaiting) NoteActivity();
  // Stamped even without a key, so back-to-back waits stay within kBusyGapMs and add up to one
  // idle stretch.
  gLastWaitEndMs = MonotonicMs();
}
