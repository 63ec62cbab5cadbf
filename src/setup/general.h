// The General sub-menu's screens: switches, miscellaneous settings and the
// drop-file type.
#pragma once

void EditSwitches();
void EditMiscellaneous();
void SelectDropFile();
