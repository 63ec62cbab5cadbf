// The door's working directory: BBS packages may start it elsewhere than in
// the node directory where they wrote the drop file.
#pragma once
#include <string>

// Changes to `dir` (matched without case, as DOS names are); false and the
// system's error text in `why` when it cannot.
bool ChangeWorkDirectory(const std::string& dir, std::string& why);
