// The ends of a call: the minute countdown and hang-up.
#include "doorkit/callend.h"

#include <climits>
#include <cstdint>

#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "doorkit/fossil.h"
#include "doorkit/statusline.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/filelock.h"
#include "platform/keydecoder.h"
#include "platform/link.h"
#include "platform/terminal.h"

namespace {
constexpr const char* kTimeExceeded = "Time Limit exceeded, Please call back tommorrow";
constexpr uint8_t kLightRed = 12, kLightGrey = 7;
constexpr int kCountPauseMs = 25;
constexpr int kTimeUpSeconds = 2, kModemGuardSeconds = 3;

bool gCountStarted = false;
int64_t gCountedMinute = 0;   // the wall-clock minute last counted (minutes since 1970-01-01)
int64_t gCoarseSeen = 0, gNextMinuteAt = 0;   // coarse seconds of the last full check, of the next minute

int64_t MinuteOf(const LocalDateTime& t) { return DaysFromCivil(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute; }

// The time limit would end the call at the next check.
bool TimeRunsOut() {
  if (!gCountStarted) return false;
  int64_t minutes = MinuteOf(ClockNow()) - gCountedMinute;
  if (gDoor.TimeLeft == 0) return true;
  return minutes > 0 && gDoor.TimeLeft > 0 && gDoor.TimeLeft - minutes <= 0;
}

// While the link takes no bytes: the time limit and the sysop's hang-up key
// still end the call; what could not be sent is dropped.
void WhileLinkStuck() {
  if (gTerm.present || gTermExtraPoll) TermPollInput();
  for (const PcKey& k : gTerm.keys) {
    if (k.ch == 0 && k.scan == kScanAltH) {
      TermDropKeys();
      LinkDiscardOutput();
      HangUp();
    }
  }
  if (TimeRunsOut()) {
    LinkDiscardOutput();
    CheckTimeLimit();
  }
}

// While a message-base lock is waited for: carrier, SIGTERM and the time
// limit end the call as in any other wait.
bool WhileLockWaits() {
  if (gLinkHangupSignal) CarrierLost();
  if (gDoor.Remote && LinkIsOpen() && !LinkCarrier()) CarrierLost();
  CheckTimeLimit();
  return true;
}
}  // namespace

void StartTimeCount() {
  gNextMinuteAt = 0;
  LinkSetStallHook(WhileLinkStuck);
  SharedSetLockWaitPolicy(WhileLockWaits);
  gCountedMinute = MinuteOf(ClockNow());
  gCountStarted = true;
}

void CheckTimeLimit() {
  // Called for every key: the calendar is worked out only once a minute may
  // have passed (a coarse clock never runs ahead of the exact one).
  int64_t coarse = ClockCoarseSeconds();
  if (coarse >= 0 && gCountStarted && gDoor.TimeLeft != 0 && coarse >= gCoarseSeen && coarse < gNextMinuteAt) return;
  if (coarse >= 0) {
    gCoarseSeen = coarse;
    gNextMinuteAt = (coarse / 60 + 1) * 60;
  }
  int64_t now = MinuteOf(ClockNow());
  if (!gCountStarted) {
    gCountedMinute = now;
    gCountStarted = true;
  }
  bool endsNow = gDoor.TimeLeft == 0;
  if (now > gCountedMinute) {
    // Every minute boundary crossed since the last count, once each.
    int64_t minutes = now - gCountedMinute;
    gCountedMinute = now;
    int before = gDoor.TimeLeft;
    int64_t after = before - minutes;
    if (after < INT16_MIN) after = INT16_MIN;
    gDoor.TimeLeft = static_cast<int16_t>(after);
    if (before > 0 && after <= 0) endsNow = true;
    if (gDoor.StatusPage == 1) ShowStatusLine(1);
    DelayMs(kCountPauseMs);
  } else if (now < gCountedMinute) {
    gCountedMinute = now;   // the clock was set back: count on from here
  }
  if (endsNow) {
    SetColor(kLightRed, 0);
    WriteLine(kTimeExceeded);
    WaitSeconds(kTimeUpSeconds);
    EndDoor(0);
  }
}

void HangUp() {
  ExpectLinkEnd();
  if (gDrop.DropBaud != 0) {
    if (LinkIsOpen()) LinkFlush();
    LinkDropDtr();
    CarrierCheckNext();
    SetColor(0, 0);
    WaitSeconds(kModemGuardSeconds);
    WriteStr("+++");
    WaitSeconds(kModemGuardSeconds);
    WriteStr("ATH0\n\r");
    SetColor(kLightGrey, 0);
  }
  EndDoor(0);
}

void EndDoor(int code) {
  FlushOutput();
  ExitProgram(code);
}
