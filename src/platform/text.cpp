// Upper-casing of ASCII letters only, as DOS compares names and keys.
#include "platform/text.h"

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}
