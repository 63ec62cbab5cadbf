// Where the program lives and whether a directory is there: the two path
// questions both programs and the sysop's tools ask of the file system.
#pragma once
#include <string>

std::string ProgramDirectory();     // directory of /proc/self/exe with a trailing "/"
// True when `path` (trailing "/" or not, matched without case) names a directory.
bool DirectoryExists(const std::string& path);
