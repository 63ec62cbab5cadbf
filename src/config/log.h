// The activity log: one time-stamped line per event, appended with a single
// write to a file opened for appending, so several nodes can share it.
#pragma once
#include <string>
#include "platform/clock.h"

void WriteLog(const std::string& message);     // nothing when LogFile is empty
void WriteLogFile(const std::string& name, const std::string& message);
// ORVEL.LOG in the program's directory: for the lines of a start-up that
// could not read its configuration.
void WriteLogInProgramDirectory(const std::string& message);
std::string LogDate(const LocalDateTime& t);   // dd-mm-yy
std::string LogTime(const LocalDateTime& t);   // h:mm:ss
