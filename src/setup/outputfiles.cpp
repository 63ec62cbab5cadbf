// The "Ansis to Create" screen: ten output slots, each a path without
// extension and whether the created files end with an ENTER prompt.
#include "setup/outputfiles.h"

#include <string>

#include "config/config.h"
#include "platform/pcscreen.h"
#include "platform/text.h"
#include "setup/checks.h"
#include "setup/common.h"
#include "setup/helptext.h"
#include "setupui/inputfield.h"
#include "setupui/keywait.h"
#include "setupui/screen.h"
#include "setupui/windows.h"

namespace {

constexpr int kSlots = 10;
constexpr size_t kShownPath = 48;

std::string DisplayLine(int slot) { return PadCut(gConfig.OutputFile[slot - 1].Text(), kShownPath); }

const char* EnterValue(bool yes) { return yes ? "YES" : "NO "; }

std::string Line(char middle) {
  return std::string(48, static_cast<char>(196)) + middle + std::string(8, static_cast<char>(196));
}

}  // namespace

void DrawOutputList() {
  for (int slot = 1; slot <= kSlots; ++slot) {
    WriteAt(18, 9 + slot, 7, 0, DisplayLine(slot));
    WriteAt(69, 9 + slot, 11, 0, EnterValue(gConfig.OutputEnterPrompt[slot - 1] == 1));
  }
}

void EditOutputFiles() {
  OpenWindowAt(2, 17, 7, 75, 22, "Ansi's");
  WriteAt(18, 8, 14, 0, " Specify Ansi's to create          ");
  WriteAt(44, 8, 7, 0, "(max " + std::to_string(kSlots) + ")");
  WriteAt(66, 8, 11, 0, std::string(1, static_cast<char>(179)));
  WriteAt(68, 8, 11, 0, "ENTER");
  WriteAt(18, 9, 11, 0, Line(static_cast<char>(197)));
  for (int row = 10; row <= 19; ++row) WriteAt(66, row, 11, 0, std::string(1, static_cast<char>(179)));
  WriteAt(18, 20, 11, 0, Line(static_cast<char>(193)));
  WriteAt(60, 21, 12, 0, "(NO Extensions)");
  DrawOutputList();
  int s = 1;
  WriteAt(18, 10, 11, 1, DisplayLine(1));
  uint8_t k;
  do {
    ShowItemHelp(2, 1);
    k = ReadSetupKey();
    if (k == kKeyF1) {
      ShowHelpScreen(2, 1, 3);
    } else if (k == kKeyDown || k == kKeyUp) {
      WriteAt(18, 9 + s, 7, 0, DisplayLine(s));
      s = k == kKeyDown ? s % kSlots + 1 : (s == 1 ? kSlots : s - 1);
      WriteAt(18, 9 + s, 11, 1, DisplayLine(s));
    } else if (k == kKeyEnter) {
      ShowItemHelp(2, 2);
      EditOutputSlot(s);
      WriteAt(18, 9 + s, 11, 1, DisplayLine(s));
    }
  } while (k != kKeyEsc);
  CloseWindow(2);
}

// The path field keeps its own ESC: the ENTER value is asked for afterwards.
void EditOutputSlot(int s) {
  std::string path = gConfig.OutputFile[s - 1].Text();
  InputField(18, 9 + s, 48, 80, path, kClassPath);
  // The door writes the message files into this directory; a path left
  // with ESC was not typed now.
  if (FieldExitCode != kFieldEsc && !path.empty()) CheckPathDirectory(path);
  bool yes = gConfig.OutputEnterPrompt[s - 1] == 1;
  const bool remembered = yes;
  WriteAt(69, 9 + s, 11, 1, EnterValue(yes));
  uint8_t k;
  do {
    ShowItemHelp(2, 3);
    k = ReadSetupKey();
    if (k == 'Y' || k == 'y' || k == 'N' || k == 'n' || k == kKeySpace) {
      yes = k == kKeySpace ? !yes : (k == 'Y' || k == 'y');
      changesMade = true;
      WriteAt(69, 9 + s, 11, 1, EnterValue(yes));
    }
  } while (k != kKeyEnter);
  gConfig.OutputEnterPrompt[s - 1] = yes ? 1 : 0;
  if (yes != remembered) changesMade = true;
  // The path keeps the case it was typed in; a change of case alone is no change.
  if (!EqualNoCase(path, gConfig.OutputFile[s - 1].Text())) changesMade = true;
  gConfig.OutputFile[s - 1].Set(path);
  DrawOutputList();
}
