// Plain text helpers of the DOS kind: names and keys compare in upper case.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// `s` with a-z upper-cased; every other byte (CP437 letters too) unchanged.
std::string UpperCase(std::string_view s);
// `s` with A-Z lower-cased; every other byte unchanged.
std::string LowerCase(std::string_view s);
// `a` and `b` are equal once both are upper-cased as UpperCase does.
bool EqualNoCase(std::string_view a, std::string_view b);
// One character (a key) as UpperCase treats it.
constexpr uint8_t UpperChar(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }
