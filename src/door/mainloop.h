// The main menu loop that dispatches the hot keys, and the two ways out
// (quit, log off).
#pragma once

#include "platform/clock.h"

void RunMainMenu();                 // the loop; returns when the quit key was pressed
[[noreturn]] void QuitDoor();       // goodbye lines, exit code 0
[[noreturn]] void LogOff();         // goodbye screen, hang-up
// How long an idle pass may block: until the next minute boundary of the time
// check, at most kIdleWaitMaxMs.
constexpr int kIdleWaitMaxMs = 1000;
int IdleWaitMs(const LocalDateTime& now);
