// Start-up, backdrop, the main menu and its two sub-menus, the program
// information window with its marquee, the quit dialogue and the exit screen.
#include "setup/mainmenu.h"

#include <string>
#include <vector>

#include "config/config.h"
#include "config/configload.h"
#include "platform/exit.h"
#include "platform/pcscreen.h"
#include "platform/runerror.h"
#include "platform/terminal.h"
#include "setup/common.h"
#include "setup/general.h"
#include "setup/helptext.h"
#include "setup/hotkeys.h"
#include "setup/msgbasesettings.h"
#include "setup/outputfiles.h"
#include "setup/protocols.h"
#include "setupui/inputfield.h"
#include "setupui/keywait.h"
#include "setupui/screen.h"
#include "setupui/symbols.h"
#include "setupui/windows.h"

namespace {

// Runs the setup session from the first screen to the exit. RunSetup prepares the terminal, loads
// the configuration, paints the backdrop and main menu, and stays in RunMainMenu until the quit
// dialogue agrees to leave. Windows are stacked by slot number: the main menu holds slot 1, a
// sub-menu or the information window slot 2, and the quit dialogue slot 9. Quitting asks about
// saving only when changesMade is set, and SaveConfig is called here only after a Y.
constexpr const char* kTitle = "ORVEL Door Setup v3.2                         ";   // 46
constexpr const char* kBackdropCredit = " Linux edition of the DOS classic ";        // 34
constexpr const char* kExitCredit1 = "Thank you for using ORVEL, the next-caller door.";
constexpr const char* kExitCredit2 = "Settings are kept in ORVEL.CFG beside the programs.";

constexpr uint8_t kShade = 177;
constexpr uint8_t kLine = 196;

constexpr uint8_t kItemFg = 3, kItemBg = 0;
constexpr uint8_t kSelectedFg = 11, kSelectedBg = 1;
constexpr uint8_t kRunningFg = 8;

// Each text is 28 characters wide and fills columns 16 to 43 inside the window, so the highlight
// bar covers the whole row. The order is tied to the switch in RunMainMenuLoop, where the last
// entry falls to the default branch.
const std::vector<std::string> kMainItems = {
    "          General      >>   ", "     Ansis to Create        ", "    Input Files/Ansis  >>   ",
    "        Protocols           ", "  Info about this program   ", "         Quit               ",
};
constexpr int kQuitItem = 6;

// The order must match the actions array in RunGeneralMenu, since the row number alone picks the
// function.
const std::vector<std::string> kGeneralItems = {
    "    Miscellaneous    ", "      Switches       ", "Message-Base Settings", "    Paging hours     ",
};
const std::vector<std::string> kInputFilesItems = {"     Menu Hot-Keys      ", "       FileNames        "};

// 162 characters: the door's name, then a credit line in the middle.
std::string MarqueeText() {
  // Padding to 60 puts the credit at offset 60, and padding to 162 adds the blanks that follow it
  // before the text starts again. Half of this length also sets the colour interval in RunMarquee.
  std::string t = "ORVEL Door v3.2";
  t.resize(60, ' ');
  t += "Setup program for the ORVEL next-caller door";
  t.resize(162, ' ');
  return t;
}

// The list is borrowed, not owned, so it has to outlive the Menu; the lists used here are
// namespace constants.
struct Menu {
  const std::vector<std::string>* items;
  int column, firstRow;
};

// Items count from 1: item 3 of the main menu, whose first row is 6, lands on row 6 + 3 - 1 = 8.
// The index is not checked, so item has to lie within 1 to Count(m).
void DrawItem(const Menu& m, int item, int fg, int bg) {
  WriteAt(m.column, m.firstRow + item - 1, fg, bg, (*m.items)[item - 1]);
}

int Count(const Menu& m) { return static_cast<int>(m.items->size()); }

// A sub-menu: the bar, wrapping at both ends, help line and F1; ESC returns.
void RunSubMenu(const Menu& m, int helpMenu, void (*const* actions)()) {
  int sel = 1;
  for (int i = 1; i <= Count(m); ++i) DrawItem(m, i, kItemFg, kItemBg);
  DrawItem(m, sel, kSelectedFg, kSelectedBg);
  for (;;) {
    ShowItemHelp(helpMenu, sel);
    uint8_t k = ReadSetupKey();
    if (k == kKeyF1) {
      ShowHelpScreen(helpMenu, 0, 3);
    } else if (k == kKeyDown || k == kKeyUp) {
      DrawItem(m, sel, kItemFg, kItemBg);
      // Wraps with 1-based numbers: in a list of four, Down from 4 gives 4 % 4 + 1 = 1, and Up
      // from 1 gives 4.
      sel = k == kKeyDown ? sel % Count(m) + 1 : (sel == 1 ? Count(m) : sel - 1);
      DrawItem(m, sel, kSelectedFg, kSelectedBg);
    } else if (k == kKeyEnter) {
      DrawItem(m, sel, kRunningFg, 0);
      // Needs one entry in actions per menu item. The chosen screen runs to its end before the bar
      // is lit again.
      actions[sel - 1]();
      DrawItem(m, sel, kSelectedFg, kSelectedBg);
    } else if (k == kKeyEsc) {
      break;
    }
  }
  // Closes the window that RunGeneralMenu or RunInputFilesMenu opened before the call.
  CloseWindow(2);
}

const Menu kMainMenu{&kMainItems, 16, 6};

}  // namespace

// A run-time error (a save that fails, say) leaves a plain screen: the
// terminal is restored over an empty screen and the message follows there.
static void ClearForRunTimeError() {
  PcWindow(1, 1, 80, 25);
  PcTextAttr(7);
  PcClrScr();
  SetNormalCursor();
}

// The error hook is set first, so a run-time error in a later step already finds it. RunSetup
// calls this before LoadConfig, so AbortOnConfigProblem is off when the configuration is read.
void SetupToolkitStart() {
  gRunTimeErrorScreen = ClearForRunTimeError;
  TermFollowResize(true);
  DetectScreen();
  InitKeyWait();
  InitWindows();
  PcWindow(1, 1, 80, 25);
  PcTextAttr(7);
  PcClrScr();
  LoadSymbolGlyphs();
  AbortOnConfigProblem = false;
  HideCursor();
}

// Title and credit have 46 and 34 characters, together the 80 columns of row 1. Row 25 is not
// drawn here.
void DrawBackdrop() {
  WriteAt(1, 1, 11, 1, std::string(kTitle) + kBackdropCredit);
  for (int row = 2; row <= 23; ++row) WriteAt(1, row, 7, 0, std::string(80, static_cast<char>(kShade)));
  WriteAt(1, 24, 9, 0, std::string(80, static_cast<char>(kLine)));
  WriteAt(73, 24, 15, 0, "F");
  WriteAt(74, 24, 14, 0, "1");
  WriteAt(75, 24, 15, 0, "=Help");
}

void DrawMainMenu() {
  OpenWindowAt(1, 15, 5, 44, 12, "Menu");
  for (int i = 1; i <= Count(kMainMenu); ++i) DrawItem(kMainMenu, i, kItemFg, kItemBg);
  DrawItem(kMainMenu, 1, kSelectedFg, kSelectedBg);
}

// Takes and returns the selection so that RunMainMenu can resume on the same item after a
// cancelled quit. The caller must have highlighted that item already, since it is repainted here
// only after a key.
int RunMainMenuLoop(int sel) {
  for (;;) {
    ShowItemHelp(0, sel);
    uint8_t k = ReadSetupKey();
    if (k == kKeyF1) {
      ShowHelpScreen(0, sel, 2);
    } else if (k == kKeyDown || k == kKeyUp) {
      DrawItem(kMainMenu, sel, kItemFg, kItemBg);
      sel = k == kKeyDown ? sel % Count(kMainMenu) + 1 : (sel == 1 ? Count(kMainMenu) : sel - 1);
      DrawItem(kMainMenu, sel, kSelectedFg, kSelectedBg);
    } else if (k == kKeyEnter) {
      DrawItem(kMainMenu, sel, kRunningFg, 0);
      switch (sel) {
        case 1: RunGeneralMenu(); break;
        case 2: EditOutputFiles(); break;
        case 3: RunInputFilesMenu(); break;
        case 4: EditProtocols(); break;
        case 5: ShowProgramInfo(); break;
        default: return sel;   // Quit stays dark grey while the dialogue is open
      }
      DrawItem(kMainMenu, sel, kSelectedFg, kSelectedBg);
    } else if (k == kKeyEsc) {
      return sel;
    }
  }
}

// Without changes there is nothing to ask and the program may end at once. Otherwise Y saves, N
// leaves without saving, and ESC returns false so that the menu goes on.
bool RunQuitDialogue() {
  if (!changesMade) return true;
  OpenWindowAt(9, 19, 6, 46, 10, "");
  WriteAt(20, 7, 2, 0, std::string(25, ' '));
  WriteAt(20, 9, 2, 0, std::string(25, ' '));
  int col = 20;
  const std::pair<int, const char*> prompt[] = {{2, "  Save Changes ("}, {14, "Y"}, {2, "/"}, {14, "N"},
                                                {2, "/"},                 {14, "ESC"}, {2, ")  "}};
  // Each piece starts where the previous one ended: the first has 16 characters from column 20, so
  // the Y lands in column 36.
  for (const auto& [fg, text] : prompt) {
    WriteAt(col, 8, fg, 0, text);
    col += static_cast<int>(std::string(text).size());
  }
  uint8_t k;
  do {
    k = ReadSetupKey();
  } while (k != 'Y' && k != 'y' && k != 'N' && k != 'n' && k != kKeyEsc);
  if (k == 'Y' || k == 'y') SaveConfig();
  CloseWindow(9);
  return k != kKeyEsc;
}

void RunMainMenu() {
  int sel = 1;
  for (;;) {
    sel = RunMainMenuLoop(sel);
    if (RunQuitDialogue()) return;
    // If Quit was chosen, its item is still dark grey after the cancelled dialogue, so the
    // highlight is put back before the loop resumes.
    DrawItem(kMainMenu, sel, kSelectedFg, kSelectedBg);
  }
}

void ExitSetup() {
  PcTextAttr(7);
  PcClrScr();
  PcTextAttr(12);
  PcWrite(std::string(kTitle) + "\r\n");
  PcTextAttr(15);
  PcWrite(std::string(kExitCredit1) + "\r\n");
  PcTextAttr(9);
  PcWrite(std::string(kExitCredit2) + "\r\n");
  PcTextAttr(7);
  PcWrite("\r\n");
  SetNormalCursor();
  ExitProgram(0);
}

void RunSetup() {
  SetupToolkitStart();
  LoadConfig();
  // Cleared after loading, so that the quit dialogue counts only what is edited from here on.
  changesMade = false;
  DrawBackdrop();
  DrawMainMenu();
  RunMainMenu();
  ExitSetup();
}

void RunGeneralMenu() {
  static void (*const actions[])() = {EditMiscellaneous, EditSwitches, EditMsgBaseSettings, EditPagingHours};
  OpenWindowAt(2, 15, 9, 37, 14, "General");
  RunSubMenu(Menu{&kGeneralItems, 16, 10}, 1, actions);
}

void RunInputFilesMenu() {
  // Same order as kInputFilesItems, because RunSubMenu indexes both with the same row number.
  static void (*const actions[])() = {EditHotKeys, EditMenuFiles};
  OpenWindowAt(2, 12, 10, 37, 13, "Ansi-inputs");
  RunSubMenu(Menu{&kInputFilesItems, 13, 11}, 3, actions);
}

void ShowProgramInfo() {
  OpenWindowAt(2, 9, 4, 71, 21, "");
  WriteAt(16, 5, 9, 0, kTitle);
  WriteAt(26, 6, 10, 0, "Setup of the ORVEL next-caller door");
  WriteAt(30, 7, 12, 0, CopyrightText() + " the ORVEL authors");
  WriteAt(21, 10, 9, 0, "Compiled with : ");
  WriteAt(37, 10, 11, 0, "GNU C++ (C++20) for Linux");
  WriteAt(10, 11, 7, 0, "Libraries used:");
  WriteAt(27, 12, 6, 0, "ORVEL door kit (built in)");
  WriteAt(27, 13, 5, 0, "ORVEL message-base kit (built in)");
  RunMarquee();
  CloseWindow(2);
}

// One step per displayed frame: row 20 moves one cell left and the next
// character of the text comes in at column 70; the colour changes every 80 steps.
void RunMarquee() {
  static const std::string text = MarqueeText();
  static const uint8_t colours[3] = {12, 15, 9};
  const int half = static_cast<int>(text.size()) / 2;
  int pos = 1, step = 1, phase = 1;
  for (;;) {
    uint8_t colour = colours[phase - 1];
    // With 162 characters half is 81, so step climbs from 1 to 81 in 80 increments and restarts at
    // 1. The colour was picked before this test, so a new one starts with the next character.
    if (++step == half) {
      step = 1;
      phase = phase % 3 + 1;
    }
    WaitRetrace();
    // Copying from left to right reads each cell before it is overwritten; the other direction
    // would smear the character of column 70 across the row.
    for (int col = 10; col <= 69; ++col) PutCharAt(col, 20, CharAt(col + 1, 20), AttrAt(col + 1, 20));
    PutCharAt(70, 20, static_cast<uint8_t>(text[pos - 1]), colour);
    pos = pos % static_cast<int>(text.size()) + 1;
    if (KeyPressed()) {
      uint8_t k = ReadKeyChar();
      // Other keys are read and dropped, and the text keeps moving.
      if (k == kKeyEnter || k == kKeyEsc) return;
    }
  }
}
