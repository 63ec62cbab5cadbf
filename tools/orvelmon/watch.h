// `orvelmon watch`: rings and tells when a node pages the sysop.
#pragma once
#include <string>

// Runs until interrupted; prints a line for every node that starts or ends a
// call or a page, and rings (BEL) while a page waits.
int WatchNodes(const std::string& consoleDir);
