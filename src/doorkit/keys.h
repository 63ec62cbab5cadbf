// Merged key input from the caller and the sysop, the sysop's hot keys, and
// the line-input routines.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

using KeySet = std::bitset<256>;
KeySet MakeKeySet(std::string_view chars);

bool KeyAvailable();
// How many KeyAvailable calls from now answer false without asking either
// side, and taking that many at once (ShowFile plays those blocks in one piece).
unsigned QuietKeyChecks();
void SkipKeyChecks(unsigned n);
uint8_t GetKey();                                 // 0 = nothing, or ExtKey set
uint8_t InputLine(std::string& text, uint8_t max);
void InputText(std::string& text, uint8_t max);
uint8_t WaitForKeyIn(const KeySet& set);
void WaitForEnter();
// Blocks (poll) until a key may be waiting on either side or timeoutMs passes.
void WaitForKeyEvent(int timeoutMs);
// After a pause the next KeyAvailable asks both sides again at once.
void ForgetQuietKeyChecks();
