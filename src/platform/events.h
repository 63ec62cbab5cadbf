// The one blocking wait of the program: poll() on the caller link, the sysop's
// terminal and any registered descriptor (pollfds.h), with a timeout.
// Every wait of the door and the setup program goes through here, so an idle
// program never spins.
#pragma once

// Flushes pending output (link and local terminal), then blocks until input is
// ready on the link, the local terminal or a registered descriptor, or until
// timeoutMs (-1: no limit) passes. Ready registered descriptors get their
// handler called before returning. Returns true when link or key input waits.
bool WaitForInput(int timeoutMs);

// Test seam: an event source standing in for the sysop's terminal. While one
// is set, every turn of a key wait (InputTurn) gives it a call, in which it
// may queue keys (TermPushKey) or move the fixed clock; WaitForInput then
// never blocks, and a terminal that is not there does not end a key wait.
using InputSource = void (*)();
void SetInputSource(InputSource source);
bool InputSourceSet();
// The start of one turn of a key wait, before it looks for a key.
void InputTurn();
