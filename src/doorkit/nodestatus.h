// What a headless door tells the sysop tool about its node: the caller, the
// location, the time left and whether a page waits (with its reason), as
// "key=value" lines in the node's status file beside its console socket.
#pragma once
#include <string>

// Offers the local console on the node's socket when the door has no local
// terminal of its own (ProgramDirectory() + "console/"), and starts publishing.
void StartNodeConsole();
// The page is waiting for the sysop's answer (true) or has ended (false).
void NodeStatusPageWaiting(bool waiting);
// The lines about the call, as published.
std::string NodeStatusText();
