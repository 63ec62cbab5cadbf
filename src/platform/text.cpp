// Upper-casing of ASCII letters only, as DOS compares names and keys.
#include "platform/text.h"

std::string UpperCase(std::string_view s) {
  std::string r(s);
  // The cast to uint8_t keeps bytes above 127 from turning negative.
  for (char& c : r) c = static_cast<char>(UpperChar(static_cast<uint8_t>(c)));
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // Upper-casing changes no length, so different sizes settle it, and the loop can index b with
  // a's positions.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(static_cast<uint8_t>(a[i])) != UpperChar(static_cast<uint8_t>(b[i]))) return false;
  return true;
}
