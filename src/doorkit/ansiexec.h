// The executor of the local ANSI interpreter: what a recognised sequence or a
// byte of text does to the PC screen. The recogniser in ansi.cpp calls it.
#pragma once
#include <array>
#include <cstdint>

// A byte shown as text: a glyph, or the control characters the screens use.
void AnsiTextByte(uint8_t b);
// Carries out the sequence that `final` ends, with gAnsi's parameters; a
// final byte without a handler shows as text.
void AnsiExecute(uint8_t final);

// The colours of a select-graphic-rendition sequence, worked out one
// parameter at a time (the recogniser's whole-sequence path applies each
// number as it ends): the attribute as the caller sees it (unswapped) and
// reverse video.
struct AnsiRendition {
  uint8_t attr;
  bool reverse;
};
// What one rendition parameter does: attr = (attr & keep) | set, and
// reverse = (reverse && keepReverse) || setReverse.
struct AnsiRenditionStep {
  uint8_t keep, set;
  bool keepReverse, setReverse;
};
constexpr int kAnsiRenditionLimit = 48;   // parameters from here on change nothing
extern const std::array<AnsiRenditionStep, kAnsiRenditionLimit> kAnsiRenditionSteps;

AnsiRendition AnsiRenditionStart();          // from the screen's attribute and gAnsi.Reverse
void AnsiRenditionFinish(AnsiRendition r);   // back to the screen and gAnsi

inline void AnsiRenditionApply(AnsiRendition& r, uint16_t param) {
  if (param >= kAnsiRenditionLimit) return;
  const AnsiRenditionStep& s = kAnsiRenditionSteps[param];
  r.attr = static_cast<uint8_t>((r.attr & s.keep) | s.set);
  r.reverse = (r.reverse && s.keepReverse) || s.setReverse;
}
