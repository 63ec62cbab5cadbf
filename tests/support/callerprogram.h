// A program on the caller's side of a door's pty, as a terminal program with
// a file-transfer protocol runs it (lrzsz's sx, sb, sz for uploads).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/ptyprocess.h"

constexpr int kCallerProgramWaitMs = 30000;

// A started caller-side program: its standard input and output as pipes.
struct CallerProgram {
  int pid = -1;
  int toProgram = -1;     // what the program reads
  int fromProgram = -1;   // what it writes
};
// Starts argv with its standard error in `stderrPath`; false when no pipe or fork.
bool StartCallerProgram(CallerProgram& p, const std::vector<std::string>& argv, const std::string& stderrPath);
// Closes the pipes (killing the program first when `kill`) and returns its
// exit code (-1: killed).
int EndCallerProgram(CallerProgram& p, bool kill);

// Runs a sender (argv) as the caller's terminal program, as a telnet client
// would: its standard input and output are pipes that this relays to and from
// the caller side of the door's pty. With `cutAfter`, only that many bytes of
// the sender reach the door; then the sender is killed, as when the caller's
// line breaks down mid-transfer. Returns the sender's exit code (-1: killed or
// timed out); `passed` gets the number of bytes that reached the door.
int RunCallerProgram(PtyProcess& door, const std::vector<std::string>& argv, const std::string& stderrPath,
                     size_t cutAfter = SIZE_MAX, size_t* passed = nullptr);
