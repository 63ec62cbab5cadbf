// Plays an ANSI/ASCII screen file to both sides, with its control codes.
#pragma once
#include <string>
#include "doorkit/keys.h"

void ShowFile(const std::string& name, const KeySet& stopKeys, uint8_t& key);
