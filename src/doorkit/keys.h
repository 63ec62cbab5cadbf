// Merged key input from the caller and the sysop (the sysop's hot keys
// answered through their table), and the line-input routines.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

using KeySet = std::bitset<256>;
KeySet MakeKeySet(std::string_view chars);

// The caller's key decoder: escape sequences of the common terminals
// (SyncTERM, NetRunner, PuTTY, xterm, the Linux console, Windows telnet) and
// the E0h PC form, fed one byte at a time. A complete sequence the door has no
// use for is swallowed whole; only an incomplete one ends as ESC (or E0h).
enum class CallerKeyStage : uint8_t { kIdle, kEsc, kCsi, kLinuxFn, kSs3, kE0 };
struct CallerKeyDecoder {
  CallerKeyStage stage = CallerKeyStage::kIdle;
  std::string seq;                    // the bytes of the sequence so far, ESC (or E0h) first
};
struct CallerKey {
  bool done = false;                  // false: the sequence needs more bytes
  uint8_t ch = 0;                     // the key; 0 with ext for a cursor key, 0 alone for a swallowed one
  uint16_t ext = 0;                   // 330-335 or 0
};
CallerKey CallerKeyFeed(CallerKeyDecoder& d, uint8_t b);
// No further byte came in time: what the unfinished sequence stands for.
CallerKey CallerKeyTimeout(CallerKeyDecoder& d);

bool KeyAvailable();
// How many KeyAvailable calls from now answer false without asking either
// side, and taking that many at once (ShowFile plays those blocks in one piece).
unsigned QuietKeyChecks();
void SkipKeyChecks(unsigned n);
uint8_t GetKey();                                 // 0 = nothing, or ExtKey set
uint8_t InputLine(std::string& text, uint8_t max);
// InputLine without writing the text first: the cursor already stands after it.
uint8_t InputLineInPlace(std::string& text, uint8_t max);
void InputText(std::string& text, uint8_t max);
uint8_t WaitForKeyIn(const KeySet& set);
void WaitForEnter();
// Blocks (poll) until a key may be waiting on either side or timeoutMs passes.
void WaitForKeyEvent(int timeoutMs);
