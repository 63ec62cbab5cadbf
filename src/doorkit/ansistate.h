// The local ANSI interpreter's state, shared by its recogniser (ansi.h) and
// its executor (ansiexec.h): the parameters of the sequence being read, the
// rendition's reverse video and the saved cursor.
#pragma once
#include <cstdint>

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
