// The command search path of child programs: the door puts its own directory
// first while a protocol driver runs, so the receive wrappers installed beside
// it are found by name.
#pragma once
#include <string>

struct SearchPathSave {
  bool changed = false;
  bool had = false;
  std::string value;
};

// Puts `dir` (no trailing "/") at the front of PATH; nothing when it cannot be
// expressed there (empty, or holding ':').
void SearchPathPrepend(SearchPathSave& save, const std::string& dir);
// Puts PATH back as it was before SearchPathPrepend.
void SearchPathRestore(SearchPathSave& save);
