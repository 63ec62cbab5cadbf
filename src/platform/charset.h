// Code page 437 and UTF-8, both ways, for the caller link. The door works in
// CP437 throughout; a caller's terminal that speaks UTF-8 gets its output
// translated and its typing taken back to CP437.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Appends a code point of the Basic Multilingual Plane as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// The Unicode code point of a CP437 character of the upper half (80h-FFh).
char32_t Cp437HighToUnicode(uint8_t ch);
// The CP437 byte (80h-FFh) of a code point, or 0 when CP437 has no such character.
uint8_t UnicodeToCp437High(char32_t cp);

// Door output to a UTF-8 terminal: bytes 80h-FFh become their characters;
// control codes and ASCII pass unchanged (escape sequences stay intact).
void Cp437ToUtf8(std::string_view in, std::string& out);

// Caller input, one byte at a time. A well-formed UTF-8 sequence of a
// character CP437 has becomes that CP437 byte; bytes that form no sequence
// stay as they are. A sequence of a character CP437 lacks becomes "?" when
// the terminal is known to speak UTF-8, else its bytes stay as they came.
struct Utf8Input {
  bool utf8Terminal = false;
  uint8_t pending[4] = {};
  int have = 0;       // bytes of the sequence held so far
  int need = 0;       // its full length
};
// Takes one received byte; appends whatever is settled to `out`.
void Utf8InputByte(Utf8Input& u, uint8_t b, std::string& out);
// A sequence left incomplete (nothing more came) goes out as plain bytes.
void Utf8InputFlush(Utf8Input& u, std::string& out);
inline bool Utf8InputPending(const Utf8Input& u) { return u.have > 0; }
