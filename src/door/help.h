// The help pages and the program information screen.
#pragma once

void ShowHelp();                    // the two help pages
void ShowDoorInfo();                // the program information screen
