// The BBSDEV.DRP reader.
#pragma once
#include <cstdint>
#include <string>

void ReadBbsDev();     // BBSDEV.DRP: $BBSDEV_DRP, else the file in the current directory

// BBSDEV.DRP's logoff time: RFC 3339 to seconds since the epoch (false when
// it is no such time), and the whole minutes left until it (0 when past).
bool ParseRfc3339(const std::string& text, int64_t& epoch);
int16_t MinutesUntil(int64_t logoffEpoch, int64_t nowEpoch);
