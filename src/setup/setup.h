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
