// Starts a program the way a BBS starts a door: the caller's pty on standard
// input and output, optionally a second "sysop" pty as its controlling
// terminal (the local screen and keyboard), standard error to a file.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

enum PtyControl {
  kCtlCaller,  // headless: setsid, the caller pty is the controlling terminal
  kCtlSysop,   // setsid, the sysop pty is the controlling terminal (/dev/tty)
  kCtlNone,    // setsid, no controlling terminal at all
};

struct PtyOptions {
  PtyControl control = kCtlCaller;
  std::string cwd;                 // empty: the test's current directory
  std::vector<std::string> env;    // "NAME=value" added to (or replacing in) the environment
  std::vector<std::string> unsetEnv;  // names removed from the environment
  std::string stderrPath;          // empty: /dev/null
  bool stderrIsCaller = false;     // standard error is the caller's pty as well (as ENiGMA starts doors)
  int cols = 80, rows = 25;
};

struct PtyProcess {
  pid_t pid = -1;
  int callerFd = -1;        // master side of the caller's pty (-1 after PtyHangUp)
  int sysopFd = -1;         // master side of the sysop's pty (-1 without one)
  std::string callerOut;    // every byte the program sent to the caller so far
  std::string sysopOut;     // every byte the program sent to the sysop terminal so far
  bool exited = false;
  int exitCode = -1;        // when exited normally
  int termSignal = 0;       // when killed by a signal

  PtyProcess() = default;
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;
  ~PtyProcess();            // SIGKILL if still running, reap, close the masters
};

// Forks and execs argv[0] (a path) with the given options; false when the ptys
// could not be made. A failing exec shows as exit code 127.
bool PtySpawn(PtyProcess& p, const std::vector<std::string>& argv, const PtyOptions& o = {});

// Reads caller output into p.callerOut until `pattern` occurs at or after
// offset `from`, or the timeout passes. True when found.
bool PtyReadUntil(PtyProcess& p, std::string_view pattern, int timeoutMs, size_t from = 0);
// The same for the sysop terminal (p.sysopOut).
bool PtySysopReadUntil(PtyProcess& p, std::string_view pattern, int timeoutMs, size_t from = 0);
// Reads whatever arrives on both masters for `ms` milliseconds.
void PtyDrain(PtyProcess& p, int ms);

// Writes bytes as the caller (the caller's keyboard) / as the sysop.
bool PtyWrite(PtyProcess& p, std::string_view bytes);
bool PtySysopWrite(PtyProcess& p, std::string_view bytes);

// Waits for the program to end, reading both masters meanwhile so it never
// blocks on output. True when it ended (exitCode / termSignal set).
bool PtyWaitExit(PtyProcess& p, int timeoutMs);
// Closes the caller pty's master: the program sees the caller hang up.
void PtyHangUp(PtyProcess& p);
// Sends a signal to the program.
void PtyKill(PtyProcess& p, int sig);

// The pid of a running "sleep <arg>" (a job started through the program
// under test), 0 when there is none; a zombie has no command line.
pid_t FindSleep(const std::string& arg);
