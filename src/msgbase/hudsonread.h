// A Hudson base read back and checked (every board, or one board's messages listed).
#pragma once
#include <string>

#include "msgbase/basereport.h"

void CheckHudsonBase(const std::string& dir, int board, BaseReport& report);  // board 0: all
