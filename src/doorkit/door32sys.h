// The DOOR32.SYS reader.
#pragma once

void ReadDoor32Sys();  // DOOR32.SYS
