// The protocol list with the upload switch, and the edit window of one slot.
#include "setup/protocols.h"

#include <string>

#include "config/config.h"
#include "platform/pcscreen.h"
#include "platform/text.h"
#include "setup/checks.h"
#include "setup/common.h"
#include "setup/helptext.h"
#include "setup/hotkeys.h"
#include "setupui/inputfield.h"
#include "setupui/keywait.h"
#include "setupui/screen.h"
#include "setupui/windows.h"

namespace {

constexpr int kSlots = 10;
constexpr size_t kShownCommand = 44;
constexpr const char* kFree = "<FREE>";

std::string gCommandShown[kSlots];

void RebuildCommandTexts() {
  for (int s = 0; s < kSlots; ++s) gCommandShown[s] = PadCut(gConfig.ProtocolCommand[s].Text(), kShownCommand);
}

// A cell of the table: its blanks put back (a shorter value leaves nothing
// behind), then the value; a highlight covers the value only.
void DrawCell(int column, int s, size_t width, const std::string& value, int fg, int bg) {
  WriteAt(column, 9 + s, 11, 0, std::string(width, ' '));
  WriteAt(column, 9 + s, fg, bg, value.substr(0, width));
}

void DrawName(int s, int fg, int bg) { DrawCell(18, s, 8, gConfig.ProtocolName[s - 1].Text(), fg, bg); }

void DrawUploadLine() {
  WriteAt(19, 6, 14, 0, "U");
  WriteAt(20, 6, 3, 0, "pload Function :");
  WriteAt(36, 6, 11, 0, gConfig.UploadEnabled ? "ENABLED " : "DISABLED");
}

std::string TableLine(char tee) {
  const char h = static_cast<char>(196);
  return std::string(8, h) + tee + std::string(3, h) + tee + std::string(44, h);
}

void DrawProtocolLabel(int i, int fg, int bg) {
  static const char* const labels[3] = {"Name  :", "Key   :", "Path  :"};
  WriteAt(10, 7 + i, fg, bg, labels[i - 1]);
}

}  // namespace

void DrawProtocolList() {
  for (int s = 1; s <= kSlots; ++s) {
    DrawName(s, 7, 0);
    DrawCell(28, s, 1, gConfig.ProtocolKey[s - 1].Text(), 7, 0);
    WriteAt(31, 9 + s, 7, 0, gCommandShown[s - 1]);
  }
}

void EditProtocols() {
  const uint8_t remembered = gConfig.UploadEnabled;
  OpenWindowAt(2, 17, 5, 75, 22, "External Protocols");
  DrawUploadLine();
  WriteAt(18, 7, 11, 0, TableLine(static_cast<char>(194)));
  WriteAt(18, 8, 14, 0, " Name    Key    Path & Parameters                   ");
  WriteAt(26, 8, 11, 0, std::string(1, static_cast<char>(179)));
  WriteAt(30, 8, 11, 0, std::string(1, static_cast<char>(179)));
  WriteAt(56, 8, 7, 0, "(max 10)");
  WriteAt(18, 9, 11, 0, TableLine(static_cast<char>(197)));
  const std::string bar(1, static_cast<char>(179));
  for (int row = 10; row <= 19; ++row) WriteAt(18, row, 11, 0, std::string(8, ' ') + bar + "   " + bar);
  WriteAt(18, 20, 11, 0, TableLine(static_cast<char>(193)));
  WriteAt(19, 21, 7, 0, " %P=comport        %B=Baudrate         %U=Username");
  RebuildCommandTexts();
  DrawProtocolList();
  int s = 1;
  DrawName(1, 11, 1);
  uint8_t k;
  do {
    ShowItemHelp(4, 1);
    k = ReadSetupKey();
    if (k == 'U' || k == 'u') {
      gConfig.UploadEnabled = gConfig.UploadEnabled ? 0 : 1;
      DrawUploadLine();
    } else if (k == kKeyF1) {
      ShowHelpScreen(4, 1, 3);
    } else if (k == kKeyDown || k == kKeyUp) {
      DrawName(s, 7, 0);
      s = k == kKeyDown ? s % kSlots + 1 : (s == 1 ? kSlots : s - 1);
      DrawName(s, 11, 1);
    } else if (k == kKeyEnter) {
      EditProtocol(s);
      DrawName(s, 11, 1);
    }
  } while (k != kKeyEsc);
  if (gConfig.UploadEnabled != remembered) changesMade = true;
  CloseWindow(2);
}

// ESC inside a field also closes the window (both read into LastKey); what
// was edited is stored as on any exit.
void EditProtocol(int s) {
  RebuildCommandTexts();
  OpenWindowAt(3, 9, 5, 61, 11, "Protocol-Setup");
  WriteAt(10, 6, 14, 0, "Setup Protocol :" + std::to_string(s));
  WriteAt(10, 7, 11, 0, std::string(51, static_cast<char>(196)));
  for (int line = 1; line <= 3; ++line) DrawProtocolLabel(line, line == 1 ? 11 : 3, line == 1 ? 1 : 0);
  std::string name = gConfig.ProtocolName[s - 1].Text();
  std::string key = gConfig.ProtocolKey[s - 1].Text();
  std::string command = gConfig.ProtocolCommand[s - 1].Text();
  WriteAt(17, 8, 7, 0, name);
  WriteAt(17, 9, 7, 0, key);
  WriteAt(17, 10, 7, 0, gCommandShown[s - 1]);
  int i = 1;
  do {
    ShowItemHelp(4, i + 10);
    ReadSetupKey();
    if (LastKey == kKeyF1) {
      ShowHelpScreen(4, i + 10, 4);
    } else if (LastKey == kKeyDown || LastKey == kKeyUp) {
      DrawProtocolLabel(i, 3, 0);
      i = LastKey == kKeyDown ? i % 3 + 1 : (i == 1 ? 3 : i - 1);
      DrawProtocolLabel(i, 11, 1);
    } else if (LastKey == kKeyEnter) {
      if (i == 1) {
        InputField(17, 8, 8, 8, name, kClassPath);
      } else if (i == 2) {
        InputField(17, 9, 1, 1, key, kClassPath);
        // One refusal at most: the stored key comes back and is not compared
        // again (an empty key clashes with nothing, a stored one was accepted).
        for (int other = 1; other <= kSlots; ++other) {
          if (other == s || !KeysClash(key, gConfig.ProtocolKey[other - 1].Text())) continue;
          ShowDuplicateKeyError();
          i = 2;
          key = gConfig.ProtocolKey[s - 1].Text();
          WriteAt(17, 9, 7, 0, PadCut(key, 1));
          break;
        }
      } else {
        InputField(17, 10, 44, 80, command, kClassAny);
      }
    }
  } while (LastKey != kKeyEsc);
  CloseWindow(3);
  const std::string storedCommand = gConfig.ProtocolCommand[s - 1].Text();
  if (name != gConfig.ProtocolName[s - 1].Text() || key != gConfig.ProtocolKey[s - 1].Text() ||
      !EqualNoCase(command, storedCommand))
    changesMade = true;
  if (name.empty()) {
    name = kFree;
    key.clear();
    command.clear();
  }
  gConfig.ProtocolName[s - 1].Set(UpperCase(name).substr(0, 8));
  gConfig.ProtocolKey[s - 1].Set(UpperCase(key));
  // The command keeps the case it was typed in ("rz" is not "RZ"); a change
  // of case alone counts as no change above.
  gConfig.ProtocolCommand[s - 1].Set(command.substr(0, 80));
  RebuildCommandTexts();
  DrawProtocolList();
  CheckProtocolSlot(s);
}
