// Scratch files: somewhere for a child program's complaints to go while it
// runs, read back afterwards; and whether a directory takes new files.
#pragma once
#include <cstddef>
#include <string>

// An unnamed file in the temporary directory, open for reading and writing;
// -1 when none can be made.
int ScratchFileOpen();
// Everything written to it, at most `max` bytes; the file is closed.
std::string ScratchFileTake(int fd, size_t max);

// 0 when new files can be created in `dir`, else the errno that says why not.
int DirectoryWriteError(const std::string& dir);
