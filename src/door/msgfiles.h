// The message files for the next caller (N.ANS and N.asc per output slot) and
// the text-file reading they share with the upload.
#pragma once
#include <string>
#include <vector>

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

// Writes `data` to `path` through a temporary file renamed into place.
void ReplaceMessageFile(const std::string& path, const std::string& data);
