// The DOS find-first on "name.*" the door uses for the sysop's own screen
// files.
#pragma once
#include <string>

// True when a file whose name without extension equals the pattern's (without
// case) exists; the pattern is a path and name followed by ".*".
bool FileExists(const std::string& pattern);
