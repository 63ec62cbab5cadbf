// The executor of the local ANSI interpreter: what a recognised sequence or a
// byte of text does to the PC screen. The recogniser in ansi.cpp calls it.
#pragma once
#include <array>
#include <cstdint>

#include "doorkit/ansistate.h"
#include "platform/pcscreen.h"

// A byte shown as text: a glyph, or the control characters the screens use.
void AnsiTextByte(uint8_t b);
// Carries out the sequence that `final` ends, with gAnsi's parameters; a
// final byte without a handler shows as text.
void AnsiExecute(uint8_t final);

// What a select-graphic-rendition parameter, or a run of them, does to the
// colours as the caller sees them (the attribute unswapped, in the low byte,
// and reverse video, bit 8): colours = (colours & keep) | set. Steps compose
// without the colours they will meet, so the recogniser's whole-sequence
// path folds in each number as it ends and applies the lot at the 'm'.
constexpr uint16_t kAnsiReverseBit = 0x100;
struct AnsiRenditionStep {
  uint16_t keep = 0xFFFF, set = 0;   // changes nothing
};
constexpr int kAnsiRenditionLimit = 48;   // parameters from here on change nothing
// The step of each parameter, and one more (unchanged) for all from the limit on.
extern const std::array<AnsiRenditionStep, kAnsiRenditionLimit + 1> kAnsiRenditionSteps;

// `step`, then the step of `param`.
inline void AnsiRenditionThen(AnsiRenditionStep& step, uint16_t param) {
  const AnsiRenditionStep& s = kAnsiRenditionSteps[param < kAnsiRenditionLimit ? param : kAnsiRenditionLimit];
  step.keep &= s.keep;
  step.set = static_cast<uint16_t>((step.set & s.keep) | s.set);
}
// Foreground and background swapped (reverse video).
inline uint8_t AnsiSwapped(uint8_t a) { return static_cast<uint8_t>((a << 4) | (a >> 4)); }

// The attribute `step` makes of `attr`, with reverse video in and out: under
// reverse video the colours as the caller sees them are the swapped ones.
inline uint8_t AnsiRendition(uint8_t attr, bool& reverse, AnsiRenditionStep step) {
  // Without reverse video before or after (colour art's usual case) nothing
  // is swapped and reverse video stays off.
  if (!reverse && (step.set & kAnsiReverseBit) == 0) return static_cast<uint8_t>((attr & step.keep) | step.set);
  uint16_t colours = reverse ? (kAnsiReverseBit | AnsiSwapped(attr)) : attr;
  colours = static_cast<uint16_t>((colours & step.keep) | step.set);
  reverse = (colours & kAnsiReverseBit) != 0;
  uint8_t seen = static_cast<uint8_t>(colours);
  return reverse ? AnsiSwapped(seen) : seen;
}

// Carries out `step` on the screen's attribute and gAnsi.Reverse.
inline void AnsiSelectRendition(AnsiRenditionStep step) { PcTextAttr(AnsiRendition(gScreen.attr, gAnsi.Reverse, step)); }

// The column a cursor-forward of `n` takes column `x` to: no further than `last`.
inline int AnsiForwardColumn(int x, int n, int last) { return x + n <= last ? x + n : last; }
// The count of a cursor move: the first parameter, 1 for 0.
inline int AnsiCountParam(int i) { return gAnsi.Params[i] == 0 ? 1 : gAnsi.Params[i]; }
