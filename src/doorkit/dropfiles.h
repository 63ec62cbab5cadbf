// The two drop-file readers and the text helpers they use.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

void ReadDropFile();   // by DropFileType / DoorSysMode; ends with 1 when the file is missing
void ReadDorinfo();    // DORINFO1.DEF (or the one DORINFO<x>.DEF there is)
void ReadDoorSys();
void ReadDoor32Sys();  // DOOR32.SYS
void ReadBbsDev();     // BBSDEV.DRP: $BBSDEV_DRP, else the file in the current directory

// The drop file named on the command line: a reader takes it instead of its
// usual name when the name fits that reader's file.
void SetDropFilePath(const std::string& path);

// Drop-file line helpers.
long DropNumber(std::string_view line);          // leading spaces skipped; not a whole number -> 0
std::string LowerCase(std::string_view s);
std::string ProperName(std::string_view s);
std::string CapitalizeWords(std::string_view s);
int16_t Clamp16(long v);        // held at the 16-bit limits
uint32_t BaudFrom(long v);      // negative gives 0 (local)
// The file a reader opens: the command line's drop file when `fits` its
// name, else `name`.
std::string DropFileToRead(const std::string& name, bool (*fits)(const std::string&));
// Reads the whole drop file into `lines`; ends the program when it is missing.
void LoadDropLines(const std::string& name, const char* missingLine, std::string* lines, int count);
// Splits file contents into lines ended by LF, CR LF or CR.
void SplitDropLines(const std::string& data, std::string* lines, int maxLines);

// BBSDEV.DRP's logoff time: RFC 3339 to seconds since the epoch (false when
// it is no such time), and the whole minutes left until it (0 when past).
bool ParseRfc3339(const std::string& text, int64_t& epoch);
int16_t MinutesUntil(int64_t logoffEpoch, int64_t nowEpoch);
