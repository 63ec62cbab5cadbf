// Settings the door would refuse or never act on, flagged as they are typed.
#pragma once
#include <string>

void ShowWarning(const std::string& text);            // "!Warning!" and the text; any key
void ShowDirectoryWarning();                          // ".Directory does not exist"; any key
// Shows the warning when the directory part of the path does not exist.
void CheckPathDirectory(const std::string& path);
// Two keys are the same key: equal upper-cased. An empty key is no key at
// all, so it never clashes with anything (also not with another empty key).
bool KeysClash(const std::string& a, const std::string& b);
void CheckMsgBasePath(int type, const std::string& path);  // the base's directory must exist
void CheckHudsonArea(const std::string& area);        // the door takes boards 1 to 200
// True when the door will find no menu file of the sysop's and so resets the
// hot keys to its built-in ones.
bool DoorUsesBuiltInKeys();
// A key the door would replace by its built-in one (line 1..9 of the
// hot-key screen); the note goes on the help line without waiting for a key.
bool HotKeyIgnored(int line, const std::string& key);
void ShowIgnoredHotKeyNote(int line);
void CheckProtocolSlot(int slot);                     // a named slot the door would never offer
