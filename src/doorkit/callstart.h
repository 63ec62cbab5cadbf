// The start of a call: the kit's state reset, then the call opened from the
// drop file.
#pragma once

void InitDoorKit();    // reset state, detect the multitasker
void OpenCall();       // read the drop file, derive DoorState, draw status page 1
