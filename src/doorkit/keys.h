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
uint8_t GetKey();                                 // 0 = nothing, or ExtKey set
uint8_t InputLine(std::string& text, uint8_t max);
void InputText(std::string& text, uint8_t max);
uint8_t WaitForKeyIn(const KeySet& set);
void WaitForEnter();
// Blocks (poll) until a key may be waiting on either side or timeoutMs passes.
void WaitForKeyEvent(int timeoutMs);
