// What the drop-file readers share: the file a reader opens, its lines, and
// the numbers on them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The name of the drop file named on the command line, in the working
// directory (the door has changed to the file's directory): a reader takes it
// instead of its usual name when the name fits that reader's file.
void SetDropFilePath(const std::string& path);
// The file a reader opens: the command line's drop file when `fits` its
// name, else `name`.
std::string DropFileToRead(const std::string& name, bool (*fits)(const std::string&));
// Reads the whole drop file into `lines`; ends the program when it is missing.
void LoadDropLines(const std::string& name, const char* missingLine, std::string* lines, int count);
// Splits file contents into lines ended by LF, CR LF or CR.
void SplitDropLines(const std::string& data, std::string* lines, int maxLines);

// What only DORINFO1.DEF carries (the chat request and the split names),
// cleared by the readers of the other files.
void ClearDorinfoOnlyFields();

long DropNumber(std::string_view line);          // leading spaces skipped; not a whole number -> 0
int16_t Clamp16(long v);        // held at the 16-bit limits
uint32_t BaudFrom(long v);      // negative gives 0 (local)
// A link handle: a number from 0 to INT_MAX; an empty line or another number gives -1.
int DropHandle(std::string_view line);
