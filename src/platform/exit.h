// The one way every program ends: the exit hooks and ExitProgram. The bottom
// of the platform: the link, the terminal and the rest register what they
// must do at the end, and this file knows none of them.
#pragma once

// Hooks run once on every end of the program (ExitProgram, a run-time error,
// a fatal signal). Every `flush` runs first, oldest first, so output still
// held reaches its reader before anything is restored; then every `restore`,
// newest first: terminal modes, sockets and so on. Either may be null.
void AddExitHook(void (*restore)(), void (*flush)() = nullptr);
void RunExitHooks();
[[noreturn]] void ExitProgram(int code);    // runs the hooks, then _exit(code)
