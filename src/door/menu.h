// The main menu screen: the built-in one, or the sysop's own file when it is
// switched on and exists.
#pragma once
#include <string>

std::string BuiltInMenu();          // every byte of the built-in menu screen
void ShowMenu();                    // the sysop's own menu file, else the built-in screen
