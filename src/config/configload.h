// Loading ORVEL.CFG into gConfig: the version check and upgrade, and what each
// program does about a missing, empty, truncated, older or newer file.
#pragma once
#include <cstddef>

extern bool AbortOnConfigProblem;   // true in the door, false in the setup program
// Bytes the last LoadConfig found in ORVEL.CFG (kConfigSize for a whole record).
extern size_t gConfigBytesRead;

void LoadConfig();                  // see the door/setup behaviour in configload.cpp
// Key wait of the setup program's questions about a newer, empty or truncated
// ORVEL.CFG (local keyboard only). Neither program sets it: it reads the local
// terminal; tests point it at scripted keys.
extern int (*ConfigAskKey)();
