// The local ANSI interpreter: renders an ANSI byte stream on the local screen.
// A recogniser walks a state table over the bytes and hands each complete
// sequence to the executor (ansiexec.h), which carries out its final byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doorkit/ansistate.h"

void AnsiChar(uint8_t b);
void AnsiWrite(std::string_view s);   // AnsiChar of each byte, plain text in runs
// Renders s as AnsiWrite does, up to its first byte c below 32 with bit c of
// `stops` set (in any state); returns the number of bytes rendered.
size_t AnsiWriteUntil(std::string_view s, uint32_t stops);
void InstallAnsiDevice();
