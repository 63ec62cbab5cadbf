// The sysop's status line on row 25 of the local screen, ten pages.
#pragma once
#include <cstdint>
#include <string>

std::string StatusPageText(int page);   // the page text, exactly 79 characters
void ShowStatusLine(int page);
