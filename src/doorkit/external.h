// The sysop's shell, the child-program convention, and multitasker support.
#pragma once
#include <cstdint>
#include <string>

extern uint16_t MultitaskerType;      // 0 DOS .. 4 TopView; always 0 here
extern uint16_t MultitaskerVersion;

void ShellToDos();
void DetectMultitasker();
void ReleaseTimeSlice();
// Runs COMSPEC "-c" commandLine with the caller link on standard input and
// output and the sysop's terminal (or /dev/null) on standard error; returns
// its exit status (-1: not started). With `errText` and no sysop's terminal,
// standard error is kept instead and comes back there (at most 8 KB).
int RunProtocolDriver(const std::string& commandLine, std::string* errText = nullptr);
