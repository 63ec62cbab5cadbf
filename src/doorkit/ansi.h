// The local ANSI interpreter: renders an ANSI byte stream on the local screen.
// A recogniser walks a state table over the bytes and hands each complete
// sequence to the executor (ansiexec.h), which carries out its final byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int kAnsiMaxParams = 10;   // parameters kept; further ones overwrite the last

struct AnsiInterpreter {
  uint8_t State = 0;                 // the recogniser's state; 0 is plain text
  uint16_t Params[kAnsiMaxParams] = {};
  uint16_t Count = 1;                // parameters read so far (at least 1)
  uint8_t Quote = 0;                 // the quote that opened a quoted string
  bool Reverse = false;              // reverse video: renditions apply swapped
  uint8_t SavedX = 1, SavedY = 1;    // the saved cursor (window-relative)
};
extern AnsiInterpreter gAnsi;

void AnsiChar(uint8_t b);
void AnsiWrite(std::string_view s);   // AnsiChar of each byte, plain text in runs
// Renders s as AnsiWrite does, up to its first byte c below 32 with bit c of
// `stops` set (in any state); returns the number of bytes rendered.
size_t AnsiWriteUntil(std::string_view s, uint32_t stops);
void InstallAnsiDevice();
