// Child programs: a command line through COMSPEC (or /bin/sh) with "-c", the
// local terminal handed over for the run and taken back afterwards.
#pragma once
#include <string>

// Command interpreter: $COMSPEC when set, else /bin/sh.
std::string CommandInterpreter();

// Runs `commandLine` through the interpreter with "-c" and the given standard
// descriptors (-1 leaves /dev/null); waits and returns the exit status (-1 when
// it could not start). The local terminal is in normal mode meanwhile and is
// repainted in full afterwards. A hang-up signal ends the child too.
int RunCommandLine(const std::string& commandLine, int inFd, int outFd, int errFd);

// The interpreter alone, interactive, on the given descriptors (the sysop's shell).
int RunInterpreter(int inFd, int outFd, int errFd);

// Kills the running child, if any (used on carrier loss).
void KillRunningChild();
