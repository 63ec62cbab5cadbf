// Message upload: a protocol driver receives up.txt from the caller (or the
// sysop names a file in local mode), its first 14 lines become the message.
#pragma once
#include <string>

// The protocol command with %P, %B and %U filled in (port, speed, the caller's
// full name with "_" for blanks), each value quoted for the shell.
std::string ExpandCommand(const std::string& command);
// A word as the shell reads it literally: unchanged when it holds only safe
// characters (or is empty), else in single quotes.
std::string QuoteForShell(const std::string& word);
// Removes the control sequences that would break the message frame.
std::string FilterUploadedLine(const std::string& line);
// The caller's choice of protocol, the receipt of up.txt and its 14 lines
// saved as the new message (local mode: a file the sysop names).
void UploadMessage();
// Writes the ANSI message files of every named slot from the 14 buffers.
void WriteUploadedFiles();

// Name of the received file and of the lock that keeps nodes apart, both in
// the program's directory.
constexpr const char* kUploadFileName = "up.txt";
constexpr const char* kUploadLockName = "up.lck";
