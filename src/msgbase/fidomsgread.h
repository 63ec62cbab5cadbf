// A *.MSG directory read back and checked.
#pragma once
#include <string>

#include "msgbase/basereport.h"

void CheckFidoDirectory(const std::string& dir, BaseReport& report);
