// What every screen of the setup program shares: the changes flag, the key
// codes the loops compare with, the key reads, and small text helpers.
#pragma once
#include <cstdint>
#include <string>

extern bool changesMade;   // set by any screen that changed the record; asked on quit

// Key codes as the setup loops see them: an extended key by its scan code,
// so the plain characters "H", "P" and ";" act as Up, Down and F1.
constexpr uint8_t kKeyUp = 72, kKeyDown = 80, kKeyF1 = 59;
constexpr uint8_t kKeyEnter = 13, kKeyEsc = 27, kKeySpace = 32;

std::string PadCut(const std::string& s, size_t n);   // padded with blanks or cut to n
std::string DirectoryPart(const std::string& path);   // up to and including the last "/"
int TextToNumber(const std::string& s);               // leading digits; empty gives 0
// Reads one key into LastKey the way the setup loops do: straight from the
// keyboard (the screen saver runs only in a field), an extended key as its
// scan code.
uint8_t ReadSetupKey();
// The "any key" of a warning or error pop-up: LastKey keeps the key that led
// to the pop-up, so an ESC that ended a field still ends the screen after it.
void WaitAnyKey();
