// The platform's clean state for tests: a blank screen, no decoded keys
// waiting, the real clock and no event source standing in for the terminal.
// The fixtures of the layers above start from it.
#pragma once
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"

inline void ResetPlatform() {
  PcReset();
  PcTakeBells();   // an earlier test's bells ring nowhere
  gTerm.keys.clear();
  ClockUseReal();
  SetInputSource(nullptr);
}
