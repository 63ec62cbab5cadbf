// `orvelmon attach`: the node's local console in the sysop's terminal.
#pragma once
#include <string>

// Relays until the sysop detaches (kDetachKey), the door ends or the door
// refuses; returns the exit code of the tool.
int AttachNode(const std::string& socketPath, const std::string& name);

constexpr unsigned char kDetachKey = 0x1D;  // Ctrl-]
