// The hot-key screen with its two error pop-ups, and the menu-files screen.
#include "setup/hotkeys.h"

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

// The table row that lets one loop serve nine separate fields of the configuration record.
struct HotKeyLine {
  const char* label;
  // A pointer to member, applied to gConfig when a key is read or stored. The field holds one
  // character at most.
  PString<1> ConfigRecord::*field;
  char required;   // the key an empty entry becomes; 0 when empty is allowed
};

// The order is the screen order and also the help numbering: line i uses one-line help i + 10 and
// help topic i. Moving a row means renumbering both help tables.
const HotKeyLine kHotKeys[9] = {
    {"Quit                 :", &ConfigRecord::QuitKey, 'Q'},
    {"Yell Sysop           :", &ConfigRecord::PageKey, 0},
    {"Write New Message    :", &ConfigRecord::WriteKey, 'W'},
    {"Read Current Message :", &ConfigRecord::ReadKey, 'R'},
    {"Upload New Message   :", &ConfigRecord::UploadKey, 0},
    {"Program Info         :", &ConfigRecord::InfoKey, 0},
    {"Log-off              :", &ConfigRecord::LogoffKey, 0},
    {"Help                 :", &ConfigRecord::HelpKey, 0},
    {"Write Msg to Sysop   :", &ConfigRecord::SysopMessageKey, 0},
};

struct MenuFileLine {
  const char* label;
  PString<80> ConfigRecord::*field;
};

const MenuFileLine kMenuFiles[3] = {
    {" Menu Ansi Path ", &ConfigRecord::MenuFile},
    {"Header Ansi Path", &ConfigRecord::HeaderFile},
    {"Footer Ansi Path", &ConfigRecord::FooterFile},
};

// Uses slot 4 so that it lies over the key screen in slot 3. The text starts in column 14, so
// right is 14 plus its length: 55 characters give 69 and 47 give 61.
void ShowKeyError(int right, const char* text) {
  OpenWindowAt(4, 6, 10, right, 12, "Error!");
  WriteAt(7, 11, 12, 0, "!");
  WriteAt(8, 11, 14, 0, "Error");
  WriteAt(13, 11, 12, 0, "!");
  WriteAt(14, 11, 11, 0, text);
  WaitAnyKey();
  CloseWindow(4);
}

// Takes the line number from 1 to 9 as shown on the screen, not the array index.
std::string Stored(int line) { return (gConfig.*kHotKeys[line - 1].field).Text(); }

void DrawLine(int line, const char* label, int fg, int bg) { WriteAt(23, 10 + line, fg, bg, label); }

}  // namespace

void ShowDuplicateKeyError() { ShowKeyError(69, ".This Key already exist, Please change into another one"); }

void ShowRecommendedKeyError() { ShowKeyError(61, ".This Key is recommended,Please enter a new key"); }

// ESC inside a key field also ends the screen: both read into LastKey.
void EditHotKeys() {
  OpenWindowAt(3, 22, 8, 49, 20, "HotKeys");
  WriteAt(23, 9, 3, 0, "Own menusystem:");
  WriteAt(38, 9, 11, 0, gConfig.OwnMenu ? "ENABLED" : "DISABLED");
  WriteAt(23, 10, 11, 0, std::string(26, static_cast<char>(196)));
  for (int line = 1; line <= 9; ++line) {
    DrawLine(line, kHotKeys[line - 1].label, line == 1 ? 11 : 3, line == 1 ? 1 : 0);
    WriteAt(46, 10 + line, 7, 0, Stored(line));
  }
  std::string work[9];
  // Upper case from the start, so a stored "q" differs from its working copy at the end and is
  // saved as "Q" even without an edit.
  for (int line = 1; line <= 9; ++line) work[line - 1] = UpperCase(Stored(line));
  int i = 1;
  do {
    ShowItemHelp(3, i + 10);
    // Flagged without a pop-up, so no keystroke is taken from the sysop.
    if (HotKeyIgnored(i, work[i - 1])) ShowIgnoredHotKeyNote(i);
    ReadSetupKey();
    if (LastKey == kKeyF1) {
      ShowHelpScreen(3, i, 4);
    } else if (LastKey == kKeyDown || LastKey == kKeyUp) {
      DrawLine(i, kHotKeys[i - 1].label, 3, 0);
      // Wraps at both ends: down from 9 gives 9 % 9 + 1 = 1, and up from 1 gives 9.
      i = LastKey == kKeyDown ? i % 9 + 1 : (i == 1 ? 9 : i - 1);
      DrawLine(i, kHotKeys[i - 1].label, 11, 1);
    } else if (LastKey == kKeyEnter) {
      std::string& key = work[i - 1];
      // A refused key falls back to what this line held before this edit,
      // so no two lines can end up with the same key.
      const std::string before = key;
      InputField(46, 10 + i, 1, 1, key, kClassAny);
      bool check = true;
      if (key.empty()) {
        if (kHotKeys[i - 1].required) {
          ShowRecommendedKeyError();
          // The default still goes through the duplicate check below. If another line already uses
          // it, the second pop-up follows and the earlier key comes back.
          key = std::string(1, kHotKeys[i - 1].required);
          WriteAt(46, 10 + i, 7, 0, key);
        } else {
          // An empty optional key is accepted without comparison, so several functions can be left
          // without a key at once.
          check = false;
        }
      }
      if (check) {
        key = UpperCase(key);
        bool clash = false;
        // Skips the line itself, which would otherwise clash with its own new key, and stops at
        // the first match.
        for (int other = 1; other <= 9 && !clash; ++other) clash = other != i && KeysClash(work[other - 1], key);
        if (clash) {
          ShowDuplicateKeyError();
          key = before;
          // A space is written when the earlier key was empty, to wipe the refused character from
          // the screen.
          WriteAt(46, 10 + i, 7, 0, key.empty() ? std::string(" ") : key);
        }
      }
    }
  } while (LastKey != kKeyEsc);
  CloseWindow(3);
  // ESC keeps the edits; there is no way to leave without them. The fields are compared before the
  // loop below overwrites them.
  bool same = true;
  for (int line = 1; line <= 9; ++line) same = same && work[line - 1] == Stored(line);
  if (!same) {
    changesMade = true;
    for (int line = 1; line <= 9; ++line) (gConfig.*kHotKeys[line - 1].field).Set(UpperCase(work[line - 1]));
  }
}

void EditMenuFiles() {
  std::string work[3];
  for (int line = 1; line <= 3; ++line) work[line - 1] = (gConfig.*kMenuFiles[line - 1].field).Text();
  OpenWindowAt(3, 2, 10, 63, 14, " FileNames ");
  for (int line = 1; line <= 3; ++line) {
    WriteAt(3, 10 + line, 3, 0, kMenuFiles[line - 1].label);
    WriteAt(20, 10 + line, 10, 0, ":");
    // The row has room for 40 characters, while a path may be 80 long; the rest is kept in work
    // and can be reached in the input field.
    WriteAt(22, 10 + line, 7, 0, work[line - 1].substr(0, 40));
  }
  int i = 1;
  WriteAt(3, 11, 11, 1, kMenuFiles[0].label);
  uint8_t k;
  do {
    ShowItemHelp(3, i + 20);
    // Kept in k and not read back from LastKey, so ESC inside the input field ends the field
    // alone: k still holds Enter and the loop goes on.
    k = ReadSetupKey();
    if (k == kKeyF1) {
      ShowHelpScreen(3, i + 20, 4);
    } else if (k == kKeyDown || k == kKeyUp) {
      WriteAt(3, 10 + i, 3, 0, kMenuFiles[i - 1].label);
      i = k == kKeyDown ? i % 3 + 1 : (i == 1 ? 3 : i - 1);
      WriteAt(3, 10 + i, 11, 1, kMenuFiles[i - 1].label);
    } else if (k == kKeyEnter) {
      InputField(22, 10 + i, 40, 80, work[i - 1], kClassPath);
      CheckPathDirectory(work[i - 1]);
    }
  } while (k != kKeyEsc);
  // Paths keep the case they were typed in; a change of case alone is no change.
  for (int line = 1; line <= 3; ++line) {
    PString<80>& stored = gConfig.*kMenuFiles[line - 1].field;
    // Has to come before Set, or the two values would always be equal and no change would be
    // noticed.
    if (!EqualNoCase(work[line - 1], stored.Text())) changesMade = true;
    stored.Set(work[line - 1]);
  }
  CloseWindow(3);
}
