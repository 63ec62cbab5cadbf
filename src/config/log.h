// The activity log: one time-stamped line per event, appended with a single
// write to a file opened for appending, so several nodes can share it.
#pragma once
#include <string>
#include "platform/clock.h"

void WriteLog(const std::string& message);     // nothing when LogFile is empty
// A line that explains why the door ends, when standard error cannot take it:
// into the configured log, or into ORVEL.LOG beside the program when the
// configuration could not be read. Best effort, never a run-time error.
void WriteEndLineToLog(const std::string& message);
void WriteEndLineInProgramDirectory(const std::string& message);
std::string LogDate(const LocalDateTime& t);   // dd-mm-yy
std::string LogTime(const LocalDateTime& t);   // h:mm:ss
