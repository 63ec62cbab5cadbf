// The main menu: the built-in screen, the loop that dispatches the hot keys,
// and the two ways out (quit, log off).
#pragma once
#include <string>

#include "platform/clock.h"

// Credit lines of the menu screen (21 characters) and of status page 4 (39).
constexpr const char* kMenuCredit = "A Next-Caller Message";
constexpr const char* kStatusCredit = "                 Linux edition of ORVEL";

std::string BuiltInMenu();          // every byte of the built-in menu screen
void RunMainMenu();                 // the loop; returns when the quit key was pressed
[[noreturn]] void QuitDoor();       // goodbye lines, exit code 0
[[noreturn]] void LogOff();         // goodbye screen, hang-up
// How long an idle pass may block: until the next minute boundary of the time
// check, at most kIdleWaitMaxMs.
constexpr int kIdleWaitMaxMs = 1000;
int IdleWaitMs(const LocalDateTime& now);
