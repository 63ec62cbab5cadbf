// The local ANSI interpreter: renders an ANSI byte stream on the local screen.
#pragma once
#include <cstdint>
#include <string_view>

struct AnsiInterpreter {
  uint8_t State = 0;
  uint16_t Params[10] = {};
  uint16_t Count = 1;
  uint8_t Quote = 0;
  bool Reverse = false;
  uint8_t SavedX = 1, SavedY = 1;
};
extern AnsiInterpreter gAnsi;

void AnsiChar(uint8_t b);
void AnsiWrite(std::string_view s);   // AnsiChar of each byte, plain text in runs
void InstallAnsiDevice();
