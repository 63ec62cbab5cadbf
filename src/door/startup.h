// The door's start-up: platform, kit, configuration, call record, checks.
#pragma once

// The one optional argument: the node directory, or the drop file's path;
// the door changes to that directory before anything else.
void TakeDoorArgument(int argc, char** argv);
void DoorStartUp();        // everything before the first menu
void RunStartUpChecks();   // the sysop's own menu, header and footer files
void ResetDefaultKeys();   // built-in hot keys when the own menu is missing
