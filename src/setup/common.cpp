// Helpers every setup screen shares: the changes flag the quit dialogue asks
// about, the key reads of the menu loops and pop-ups, and small text helpers
// for paths, numbers and padded labels.
#include "setup/common.h"

#include "setupui/keywait.h"

bool changesMade = false;

std::string PadCut(const std::string& s, size_t n) {
  std::string r = s.substr(0, n);
  r.resize(n, ' ');
  return r;
}

std::string DirectoryPart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int TextToNumber(const std::string& s) {
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}

uint8_t ReadSetupKey() {
  LastKey = ReadKeyCode();
  return LastKey;
}

void WaitAnyKey() { ReadKeyCode(); }
