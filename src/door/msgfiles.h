// The message files for the next caller (N.ANS and N.asc per output slot) and
// the text-file reading they share with the upload.
#pragma once
#include <string>
#include <vector>

#include "doorkit/history.h"

constexpr int kSnippetLines = 4;
constexpr size_t kTextLineMax = 255;      // a text line keeps its first 255 characters

// The four header/footer line buffers filled by ReadSnippet.
extern std::string gSnippet[kSnippetLines];

// The 21-character credit line of the built-in message header.
extern const char* const kMessageCredit;

// Reads up to `maxLines` lines of a DOS text file into `lines` (fewer when the
// file is shorter). Lines end with CR LF, LF or CR; the text ends at the end of
// the file or at the first Ctrl-Z (0x1A), which also drops XMODEM's block
// padding. False when the file cannot be opened.
bool ReadTextLines(const std::string& path, size_t maxLines, std::vector<std::string>& lines);

// Fills gSnippet from the first four lines of the file; all empty when it
// cannot be opened.
void ReadSnippet(const std::string& fileName);

// Built-in pieces shared with the upload (exactly 3 rows of 80 columns each).
std::string BuiltInAnsiHeader();
std::string BuiltInAnsiFooter();
extern const char* const kCreatedWith;    // "This Message was created with :"

// The file contents for one slot, as CreateMessageFiles writes them.
std::string BuildAnsiMessage(bool enterPrompt);
std::string BuildAsciiMessage(bool enterPrompt);


// Texts of a save that failed and of the history (one line each).
extern const char* const kNotSavedCaller;
extern const char* const kNotSavedLog;
extern const char* const kHistoryTroubleLog;
extern const char* const kSlotDirMissingLog;

// The first line of the typed or uploaded text with something in it, plain.
std::string FirstTypedLine();
// The history entry for this call's caller, made `how` ("typed", "uploaded (...)").
HistoryEntry CallerAuthor(const std::string& how);
// Writes a new message into its slots (all or none) and records it in the
// history. On failure the 14 lines are kept in unsent/, one log line names
// the slot, the reason and the kept file, the caller gets one line; false.
bool SaveSlotMessages(std::vector<SlotMessage>& msgs, const HistoryEntry& author);
// One log line per configured slot whose directory does not exist.
void LogMissingSlotDirectories();
