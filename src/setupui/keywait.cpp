// The setup program's keyboard: DOS-style key reads (an extended key as a
// zero, then its scan code), the field's key wait with the screen saver and
// the clock in the corner, the cursor shapes and the frame pacing of the saver.
#include "setupui/keywait.h"

#include <cstdio>
#include <random>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/exit.h"
#include "platform/keydecoder.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"
#include "setupui/screen.h"

uint8_t LastKey = 0;
int gIdleLimit = 120;
bool gSaverEnabled = true;
ScreenSaverState gSaver;

namespace {

constexpr int kWaitSaveSlot = 1;
constexpr int kFrameMicros = 1000000 / 60;
constexpr int kSaverTurnMs = 16;          // one blanked cell per displayed frame
constexpr int kClockColumns = 72;         // the clock text is 8 wide

bool gHavePending = false;
uint8_t gPending = 0;
std::mt19937 gRandom{20261222u};

int RandomIn(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gRandom); }

int CurrentSecond(const std::string& time) { return (time[6] - '0') * 10 + (time[7] - '0'); }

// A terminal that has gone (end of file, hang-up) never sends another key:
// the program ends without saving rather than wait for ever.
void CheckTerminal() {
  if (!InputSourceSet() && !gTerm.present && gTerm.keys.empty()) ExitProgram(1);
}

// Blocks until input may be there: briefly while the saver draws, else until
// the clock's second can have changed.
void WaitTurn() {
  CheckTerminal();
  TermPaint(true);
  int timeout = kSaverTurnMs;
  if (!gSaverEnabled) {
    timeout = -1;
  } else if (gSaver.counter <= gIdleLimit) {
    timeout = 1000 - ClockNow().hundredths * 10 + 5;
  }
  WaitForInput(timeout);
}

// The wait itself: saver steps until a key comes, then the screen as it was.
void WaitForKey() {
  ResetScreenSaver();
  SaveScreen(kWaitSaveSlot);
  for (;;) {
    if (gSaverEnabled) ScreenSaverStep(gIdleLimit);
    InputTurn();
    if (KeyPressed()) break;
    WaitTurn();
  }
  RestoreScreen(kWaitSaveSlot);
}

}  // namespace

void InitKeyWait() {
  gIdleLimit = 120;
  gSaverEnabled = true;
}

bool KeyPressed() { return gHavePending || TermKeyWaiting(); }

namespace {

// Takes the next character of a key that is waiting: an extended key gives 0
// and leaves its scan code pending.
uint8_t TakeKeyChar() {
  if (gHavePending) {
    gHavePending = false;
    return gPending;
  }
  while (TermKeyWaiting()) {
    PcKey k = TermReadKey();
    if (k.ch != 0) return k.ch;
    if (k.scan != 0) {
      gPending = k.scan;
      gHavePending = true;
      return 0;
    }
  }
  return 0;
}

}  // namespace

uint8_t ReadKeyChar() {
  for (;;) {
    // The second half of an extended key is no new wait.
    if (!gHavePending) InputTurn();
    if (KeyPressed()) {
      uint8_t c = TakeKeyChar();
      if (c != 0 || gHavePending) return c;
      continue;   // a key event without a character or scan code
    }
    CheckTerminal();
    TermPaint(true);
    WaitForInput(-1);
  }
}

uint8_t ReadKeyCode() {
  uint8_t c = ReadKeyChar();
  return c == 0 ? ReadKeyChar() : c;
}

bool WaitKey() {
  for (;;) {
    WaitForKey();
    uint8_t c = TakeKeyChar();
    if (c == 0 && gHavePending) {
      LastKey = TakeKeyChar();
      return true;
    }
    if (c != 0) {
      LastKey = c;
      return false;
    }
  }
}

void SetNormalCursor() { PcSetCursorShape(kCursorNormal); }
void SetInsertCursor() { PcSetCursorShape(kCursorInsert); }
void HideCursor() { PcSetCursorShape(kCursorHidden); }

std::string TimeText() {
  LocalDateTime t = ClockNow();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

void WaitRetrace() {
  int64_t now = MonotonicMs() * 1000;
  int64_t next = (now / kFrameMicros + 1) * kFrameMicros;
  int ms = static_cast<int>((next - now + 999) / 1000);
  TermPaint(true);
  if (ms > 0) SleepMs(ms);
}

void ResetScreenSaver() {
  gSaver.counter = 0;
  gSaver.lastSecond = CurrentSecond(TimeText());
  gSaver.clockColumn = RandomIn(1, kClockColumns);
  gSaver.clockRow = RandomIn(1, 25);
}

void ScreenSaverStep(int limit) {
  std::string time = TimeText();
  int second = CurrentSecond(time);
  if (gSaver.counter > limit) {
    WriteAt(RandomIn(1, 80), RandomIn(1, 25), 0, 0, " ");
    WriteAt(gSaver.clockColumn, gSaver.clockRow, 15, 7, time);
  }
  if (second == gSaver.lastSecond) return;
  gSaver.lastSecond = second;
  ++gSaver.counter;
  if (gSaver.counter <= limit) return;
  WriteAt(gSaver.clockColumn, gSaver.clockRow, 7, 0, time);
  gSaver.clockColumn = RandomIn(1, kClockColumns);
  gSaver.clockRow = RandomIn(1, 25);
  WriteAt(gSaver.clockColumn, gSaver.clockRow, 15, 7, time);
  if (gSaver.counter > limit + 1) gSaver.counter = limit + 1;
}
