// The door's start-up: platform, kit, configuration, call record, checks.
#pragma once

void DoorStartUp();        // everything before the first menu
void RunStartUpChecks();   // the sysop's own menu, header and footer files
void ResetDefaultKeys();   // built-in hot keys when the own menu is missing
