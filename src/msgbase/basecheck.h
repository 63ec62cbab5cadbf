// Reading a whole base back and checking it against every invariant of its
// format: for tests and for the msgbase-check tool.
#pragma once
#include <string>

#include "msgbase/basereport.h"

// Reads and checks the base of an area identifier (Hudson: only the board's
// messages are listed, the whole base is checked). False when the identifier
// is wrong; otherwise see report.errors.
bool CheckArea(const std::string& id, BaseReport& report);
