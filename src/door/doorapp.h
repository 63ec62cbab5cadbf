// State and fixed texts the door application's functions share.
#pragma once
#include <string>

constexpr const char* kProgramTitle = "ORVEL Door v3.2                         ";  // 40 characters
constexpr const char* kProgramTag = " ORVEL v3.2   ";                              // 14 characters
constexpr int kMessageLines = 14;

extern std::string gMessageLines[kMessageLines];   // the next-caller message, lines 1..14 at [0..13]
extern std::string gProgramTag;                    // set at start-up, read by the sysop-mail posting
extern std::string gOriginAddressText;             // FromAddress
extern std::string gAddressPairText;               // "FromAddress ToAddress" or empty

// True when a file whose name without extension equals the pattern's (without
// case) exists; the pattern is a path and name followed by ".*".
bool FileExists(const std::string& pattern);
void ShowMenu();
// "Press [ENTER] to continue" in cyan with ENTER in yellow, no line end.
void WriteEnterPrompt();                                    // built-in screen or the sysop's own file

// Functions reached from the main menu (each in its own file).
void EditMessage();                                 // next-caller editor (editor.cpp)
void CreateMessageFiles();                          // message files (msgfiles.cpp)
void LogMissingSlotDirectories();                   // start-up check of the slots (msgfiles.cpp)
void ShowCurrentMessage();                          // reading.cpp
void UploadMessage();                               // upload.cpp
bool InPagingHours();                               // paging.cpp
void PageSysop(unsigned duration);                  // paging.cpp
void ShowHelp();                                    // help.cpp
void ShowDoorInfo();                                // help.cpp
