// Plain text helpers of the DOS kind: names and keys compare in upper case.
#pragma once
#include <string>
#include <string_view>

// `s` with a-z upper-cased; every other byte (CP437 letters too) unchanged.
std::string UpperCase(std::string_view s);
