// The sysop's commands for the next-caller message: its history, a look at a
// generation, putting one back, and the texts the door could not deliver.
#pragma once
#include <string>
#include <vector>

// Each takes the arguments after the command word and returns the exit code
// (0 done, 1 failure with one line on stderr, 2 bad usage).
int HistoryCommand(const std::vector<std::string>& args);
int ShowCommand(const std::vector<std::string>& args);
int RestoreCommand(const std::vector<std::string>& args);
int RemoveCommand(const std::vector<std::string>& args);
int UnsentCommand(const std::vector<std::string>& args);

// Reads ORVEL.CFG of the door directory (set with ConfigSetDirectory) without
// changing it; false with `why` when it is missing or of another version.
bool ReadDoorConfig(std::string& why);
// The .ANS bytes a caller is sent, cut at the ENTER prompt (0x01), drawn on
// the PC screen by the local ANSI interpreter.
void DrawMessage(const std::string& ans);
// Generation N's first slot's .ANS, or for "" the current message (the first
// named slot's .ANS); false with `why`.
bool FindMessage(const std::string& number, std::string& ans, std::string& label, std::string& why);
