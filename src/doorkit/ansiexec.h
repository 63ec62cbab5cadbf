// The executor of the local ANSI interpreter: what a recognised sequence or a
// byte of text does to the PC screen. The recogniser in ansi.cpp calls it.
#pragma once
#include <cstdint>

// A byte shown as text: a glyph, or the control characters the screens use.
void AnsiTextByte(uint8_t b);
// Carries out the sequence that `final` ends, with gAnsi's parameters; a
// final byte without a handler shows as text.
void AnsiExecute(uint8_t final);
