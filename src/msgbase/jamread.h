// A JAM base read back and checked.
#pragma once
#include <string>

#include "msgbase/basereport.h"

void CheckJamBase(const std::string& basePath, BaseReport& report);
