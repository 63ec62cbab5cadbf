// The setup program's frame: start-up, backdrop, the main menu and its two
// sub-menus, the program information window, the quit dialogue and the exit.
#pragma once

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
