// Child programs: a command line through COMSPEC (or /bin/sh) with "-c", the
// local terminal handed over for the run and taken back afterwards.
#pragma once
#include <string>
#include <vector>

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

// The process groups of `root` and of every process below it (by parent
// link): a job-control shell gives each job a group of its own, so ending
// the shell's group alone would leave its jobs running.
std::vector<int> ProcessGroupsUnder(int root);
// Sends `sig` to each group (merged into `known` first, so groups whose
// leader has gone are still reached).
void SignalProcessGroups(std::vector<int>& known, int root, int sig);
