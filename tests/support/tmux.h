// A real terminal for end-to-end tests: a private tmux server (unique -L
// socket) with one 80x25 session running one command. The server is killed
// when the object goes out of scope. The pane stays after the command ends
// (remain-on-exit), so its exit status can be read.
#pragma once
#include <string>
#include <vector>

#include "support/tempdir.h"

struct Tmux {
  std::string socket;   // tmux -L name, unique per object
  std::string session = "T";
  TempDir dir;          // holds the server's config file

  Tmux();
  ~Tmux();              // kill-server
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Starts `command` (run by the shell) in a new session of cols x rows.
  bool Start(const std::string& command, int cols = 80, int rows = 25);
  // tmux send-keys with named keys ("Enter", "Escape", "F1", "M-c", "y").
  bool SendKeys(const std::vector<std::string>& keys);
  // Literal text (send-keys -l).
  bool SendText(const std::string& text);
  // The pane's text (capture-pane -p), with colour escapes when `escapes`.
  std::string Capture(bool escapes = false);
  // Polls the pane until `text` appears in it; true when it did.
  bool WaitFor(const std::string& text, int timeoutMs);
  // True when the command has ended; `status` gets its exit status.
  bool Exited(int* status = nullptr);
  // Waits until the command ended; true when it did within the timeout.
  bool WaitExit(int timeoutMs, int* status = nullptr);
  // Appends every byte the command puts on its terminal to `path` (pipe-pane).
  void PipeTo(const std::string& path);
  // Polls `path` until `text` appears in it after offset `from`; false on
  // timeout or when the command ended first.
  bool WaitForPiped(const std::string& path, const std::string& text, size_t from, int timeoutMs);
  // Runs any tmux subcommand on this server; returns its standard output.
  std::string Run(const std::vector<std::string>& args, int* rc = nullptr);
};

// Runs argv (no shell), returns its standard output; `rc` gets the exit code.
std::string RunCapture(const std::vector<std::string>& argv, int* rc = nullptr);
// Quotes a word for /bin/sh.
std::string ShellQuote(const std::string& s);
