// The drop-file readers: the choice among the four, DORINFO1.DEF and
// DOOR.SYS, and the name helpers they use.
#pragma once
#include <string>
#include <string_view>

void ReadDropFile();   // by DropFileType / DoorSysMode; ends with 1 when the file is missing
void ReadDorinfo();    // DORINFO1.DEF (or the one DORINFO<x>.DEF there is)
void ReadDoorSys();

// Name helpers.
std::string ProperName(std::string_view s);
std::string CapitalizeWords(std::string_view s);
