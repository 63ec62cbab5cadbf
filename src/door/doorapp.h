// State and fixed texts the door application's functions share: the message
// being written, the addresses of the sysop-mail posting, the title and
// credit lines, and the ENTER prompt every screen ends with.
#pragma once
#include <string>

constexpr const char* kProgramTitle = "ORVEL Door v3.2                         ";  // 40 characters
constexpr const char* kProgramTag = " ORVEL v3.2   ";                              // 14 characters
// Credit lines of the menu screen, the editor and the message header (21
// characters) and of status page 4 (39).
constexpr const char* kMenuCredit = "A Next-Caller Message";
constexpr const char* kStatusCredit = "                 Linux edition of ORVEL";
constexpr int kMessageLines = 14;

extern std::string gMessageLines[kMessageLines];   // the next-caller message, lines 1..14 at [0..13]
extern std::string gProgramTag;                    // set at start-up, read by the sysop-mail posting
extern std::string gOriginAddressText;             // FromAddress
extern std::string gAddressPairText;               // "FromAddress ToAddress" or empty

// "Press [ENTER] to continue" in cyan with ENTER in yellow, no line end.
void WriteEnterPrompt();
