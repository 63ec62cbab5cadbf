// Run-time errors as DOS reported them, and the lines that tell the sysop why
// a program ends. It sits above the link, the PC screen and the terminal (it
// writes on all three), so none of them includes it.
#pragma once
#include <string>

// DOS error numbers used for run-time errors.
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyFiles = 4;
constexpr int kDosAccessDenied = 5;
constexpr int kDosReadError = 100;
constexpr int kDosWriteError = 101;
constexpr int kDosFileNotOpen = 103;

int DosErrorNumber(int err, bool writing);  // errno -> DOS number (100 reads / 101 writes otherwise)

// Ends the program: "Runtime error N: <op> <name>: <system text>" on the local
// screen and standard error (never the caller), terminal restored, exit code N.
[[noreturn]] void RunTimeError(int dosNumber, const std::string& op, const std::string& name, int err);
// When set, RunTimeError calls it instead of writing the message on the
// local screen: a program without a caller link whose screen is all its own
// drawing (the setup) clears it, so the terminal is restored to a plain
// screen and the message follows there, in normal mode, on standard error.
extern void (*gRunTimeErrorScreen)();
// Shorthand: number from errno.
[[noreturn]] void RunTimeErrorErrno(const std::string& op, const std::string& name, bool writing, int err);

// True when standard error is the caller's link (it must then stay silent).
bool StderrIsCallerLink();
// A local-only complaint as plain text on standard error (with a newline),
// unless standard error is the caller's link or the sysop's own terminal.
void StderrLine(const std::string& text);

// A line of the local screen (CP437) that explains why the program ends, for
// the sysop wherever he can see it: on standard error in the locale's encoding
// (never when that is the caller's link: then in the log and syslog instead),
// and again on the sysop's terminal after its restore.
void LocalEndLine(const std::string& cp437);
// Where LocalEndLine puts a line while standard error is the caller's link
// (the activity log; set by the layer that knows it). Syslog gets it too.
extern void (*gLocalEndLineLog)(const std::string& cp437);
// Standard input is a terminal on which a shell runs the program as a job of
// its own: a sysop at his terminal, not a BBS that gave the program a pty.
bool StdinIsSysopShellJob();
