// ORVELCFG, the sysop's setup program: the menu tree and every settings
// screen over the global ConfigRecord.
#pragma once
#include <cstdint>
#include <string>

extern bool changesMade;

// Key codes as the setup loops see them: an extended key by its scan code,
// so the plain characters "H", "P" and ";" act as Up, Down and F1.
constexpr uint8_t kKeyUp = 72, kKeyDown = 80, kKeyF1 = 59;
constexpr uint8_t kKeyEnter = 13, kKeyEsc = 27, kKeySpace = 32;

// Start-up
[[noreturn]] void RunSetup();
void SetupToolkitStart();   // DetectScreen, field set-up, InitWindows, glyphs, cursor
void DrawBackdrop();
void DrawMainMenu();        // opens slot 1 with the six items, item 1 highlighted
// The main-menu loop and the quit dialogue; returns when the program is to end.
void RunMainMenu();
// One pass of the main-menu loop until ESC or Quit; returns the selection.
int RunMainMenuLoop(int selected);
bool RunQuitDialogue();     // true: leave the program (after Y or N)
[[noreturn]] void ExitSetup();
void RunGeneralMenu();
void RunInputFilesMenu();
void ShowProgramInfo();
void RunMarquee();

// General settings
void EditSwitches();
void EditMiscellaneous();
void SelectDropFile();

// Message base and paging
void EditMsgBaseSettings();
void SelectMsgBaseType();
void ShowDirectoryWarning();
void EditPagingHours();
// Shows the warning when the directory part of the path does not exist.
void CheckPathDirectory(const std::string& path);

// Settings the door would refuse or never act on, flagged as they are typed.
void ShowWarning(const std::string& text);            // "!Warning!" and the text; any key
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

// Hot keys and menu files
void EditHotKeys();
void ShowDuplicateKeyError();
void ShowRecommendedKeyError();
void EditMenuFiles();

// Output files
void EditOutputFiles();
void EditOutputSlot(int slot);
void DrawOutputList();

// Protocols
void EditProtocols();
void EditProtocol(int slot);
void DrawProtocolList();

// Help
void ShowItemHelp(int menu, int item);
void ShowHelpScreen(int menu, int item, int slot);
std::string ItemHelpText(int menu, int item);
// Line n (1 to 11) of a help topic, empty when the topic has none.
std::string HelpScreenLine(int menu, int item, int n);

// Shared helpers of the screens.
std::string PadCut(const std::string& s, size_t n);   // padded with blanks or cut to n
std::string DirectoryPart(const std::string& path);   // up to and including the last "/"
bool SamePath(const std::string& a, const std::string& b);  // equal ignoring case
int TextToNumber(const std::string& s);               // leading digits; empty gives 0
// Reads one key into LastKey the way the setup loops do: straight from the
// keyboard (the screen saver runs only in a field), an extended key as its
// scan code.
uint8_t ReadSetupKey();
// The "any key" of a warning or error pop-up: LastKey keeps the key that led
// to the pop-up, so an ESC that ended a field still ends the screen after it.
void WaitAnyKey();
