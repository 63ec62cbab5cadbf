// The two drop-file readers and the text helpers they use.
#pragma once
#include <string>
#include <string_view>

void ReadDropFile();   // DOOR.SYS when DoorSysMode, else DORINFO1.DEF; ends with 1 when missing
void ReadDorinfo();
void ReadDoorSys();

// Drop-file line helpers.
long DropNumber(std::string_view line);          // leading spaces skipped; not a whole number -> 0
std::string LowerCase(std::string_view s);
std::string ProperName(std::string_view s);
std::string CapitalizeWords(std::string_view s);
// Splits file contents into lines ended by LF, CR LF or CR.
void SplitDropLines(const std::string& data, std::string* lines, int maxLines);
