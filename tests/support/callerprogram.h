// A program on the caller's side of a door's pty, as a terminal program with
// a file-transfer protocol runs it (lrzsz's sx, sb, sz for uploads).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/ptyprocess.h"

constexpr int kCallerProgramWaitMs = 30000;

// Runs a sender (argv) as the caller's terminal program, as a telnet client
// would: its standard input and output are pipes that this relays to and from
// the caller side of the door's pty. With `cutAfter`, only that many bytes of
// the sender reach the door; then the sender is killed, as when the caller's
// line breaks down mid-transfer. Returns the sender's exit code (-1: killed or
// timed out); `passed` gets the number of bytes that reached the door.
int RunCallerProgram(PtyProcess& door, const std::vector<std::string>& argv, const std::string& stderrPath,
                     size_t cutAfter = SIZE_MAX, size_t* passed = nullptr);
