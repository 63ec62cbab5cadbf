// Texts the door could not deliver (a next-caller message that could not be
// saved, a sysop message that could not be posted) are kept as files in
// `unsent/` in the door's directory, where the sysop finds them.
#pragma once
#include <string>

#include "platform/clock.h"

constexpr const char* kUnsentDirName = "unsent";
constexpr const char* kKindNextCaller = "nextcaller";
constexpr const char* kKindSysopMessage = "sysopmsg";

// The time as kept texts and the history show it: "yyyy-mm-dd hh:mm:ss".
std::string DateTimeText(const LocalDateTime& t);

// The door's directory (where ORVEL.CFG lives), with a trailing "/".
std::string DoorDirectory();

// Writes `text` into unsent/<yyyymmdd>-<hhmmss>-<node>-<kind>.txt (the
// directory made 0700 on demand, the file 0600), headed by the caller's name,
// location, node and time. When unsent/ cannot be written the file goes into
// the current (node) directory instead. Returns the path, or "" with `why`.
// `caller` names the author when it is not this call's caller.
std::string KeepText(const std::string& kind, const std::string& text, std::string& why,
                     const std::string* caller = nullptr);
constexpr const char* kEarlierCaller = "(an earlier call)";

// A name part made of letters, digits, "-", "_" and "." only.
std::string SafeNamePart(const std::string& s);
