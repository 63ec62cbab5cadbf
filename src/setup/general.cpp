// The Switches and Miscellaneous screens of the General sub-menu, and the
// pop-up list of drop-file types.
#include "setup/general.h"

#include <string>

#include "config/config.h"
#include "platform/pcscreen.h"
#include "platform/text.h"
#include "setup/common.h"
#include "setup/helptext.h"
#include "setupui/inputfield.h"
#include "setupui/keywait.h"
#include "setupui/screen.h"
#include "setupui/windows.h"

namespace {

// Both texts are three columns wide, so NO written over YES leaves no letter behind; the loop also
// reads a switch's state back by comparing with kYes.
constexpr const char* kYes = "YES";
constexpr const char* kNo = "NO ";

const char* const kSwitchLabels[4] = {
    "Enable Upload function....", "Use own style Menu's......", "Use own style Header......", "Use own style Footer......"};

constexpr int kDropFileTypes = 4;
const char* const kDropFileNames[kDropFileTypes] = {"DORINFO1.DEF", "DOOR.SYS    ", "DOOR32.SYS  ", "BBSDEV.DRP  "};

// The types that take the BBS name from the configuration.
bool UsesBbsName(int type) { return type >= 2 && type <= 4; }

// A blank, the corner sign (CP437 192), 8 characters of text, 28 blanks and the colon make 39
// columns, so the colon stands under those of the other labels.
std::string BbsNameLabel() { return std::string(" ") + static_cast<char>(192) + "BBS Name" + std::string(28, ' ') + ":"; }

std::string MiscLabel(int item) {
  switch (item) {
    case 1: return "Default Textcolor                     :";
    case 2: return "Default background color              :";
    case 3: return "Type of user inputfile                :";
    case 4: return BbsNameLabel();
    default: return "Log file path                         :";
  }
}

// Text copies that the fields edit, turned into configuration values only when the screen is left;
// the drop-file type is not among them because SelectDropFile stores it at once.
struct MiscWork {
  std::string foreground, background, bbsName, logFile;
};

// A type this program does not know (a newer setup wrote it) is shown as
// such; it stays stored until the sysop picks another.
std::string DropFileName(int type) {
  if (type >= 1 && type <= kDropFileTypes) return kDropFileNames[type - 1];
  // Type 7 gives "Unknown (7)" and one blank; a three-digit type is cut to 12 columns and loses
  // its closing bracket.
  return PadCut("Unknown (" + std::to_string(type) + ")", 12);
}

void DrawMiscLabel(int item, int fg, int bg) {
  if (item == 4 && !UsesBbsName(gConfig.DropFileType) && fg == 3) fg = 8;
  WriteAt(21, 11 + item, fg, bg, MiscLabel(item));
}

void DrawMiscScreen(const MiscWork& w) {
  for (int item = 1; item <= 5; ++item) {
    DrawMiscLabel(item, 3, 0);
    WriteAt(21 + 39, 11 + item, 3, 0, " ");
  }
  WriteAt(61, 12, 11, 0, w.foreground);
  WriteAt(61, 13, 11, 0, w.background);
  WriteAt(61, 14, 11, 0, DropFileName(gConfig.DropFileType));
  if (UsesBbsName(gConfig.DropFileType))
    WriteAt(61, 15, 11, 0, PadCut(w.bbsName, 15));
  else
    WriteAt(61, 15, 0, 0, std::string(16, ' '));
  WriteAt(61, 16, 11, 0, PadCut(w.logFile, 15));
}

}  // namespace

void EditSwitches() {
  // Ten switches are copied though four are shown; the last six come back unchanged, and the
  // indexing relies on the order of the fields in the record.
  uint8_t* const record = &gConfig.UploadEnabled;   // switches 1 to 10 are consecutive
  uint8_t work[10];
  std::string shown[4];
  for (int i = 0; i < 10; ++i) work[i] = record[i];
  for (int i = 0; i < 4; ++i) shown[i] = work[i] == 1 ? kYes : kNo;
  OpenWindowAt(3, 10, 10, 45, 17, "Switches");
  WriteAt(11, 15, 3, 0, std::string(34, static_cast<char>(196)));
  WriteAt(12, 16, 15, 0, "Use Y or N to change Value");
  for (int i = 0; i < 4; ++i) {
    WriteAt(11, 11 + i, 3, 0, kSwitchLabels[i]);
    WriteAt(38, 11 + i, 11, 0, shown[i]);
  }
  int n = 1;
  WriteAt(38, 11, 11, 1, shown[0]);
  uint8_t k;
  do {
    ShowItemHelp(1, n + 10);
    k = ReadSetupKey();
    if (k == kKeyF1) {
      ShowHelpScreen(1, n + 10, 4);
    } else if (k == kKeyUp || k == kKeyDown) {
      WriteAt(38, 10 + n, 11, 0, shown[n - 1]);
      // Wraps at both ends: Down on 4 gives 4 % 4 + 1 = 1, and Up on 1 gives 4.
      n = k == kKeyDown ? n % 4 + 1 : (n == 1 ? 4 : n - 1);
      WriteAt(38, 10 + n, 11, 1, shown[n - 1]);
    } else if (k == kKeySpace || k == kKeyEnter || k == 'Y' || k == 'y' || k == 'N' || k == 'n') {
      if (k == 'Y' || k == 'y')
        shown[n - 1] = kYes;
      else if (k == 'N' || k == 'n')
        shown[n - 1] = kNo;
      else
        shown[n - 1] = shown[n - 1] == kYes ? kNo : kYes;
      WriteAt(38, 10 + n, 11, 1, shown[n - 1]);
    }
    // Runs after every key, so after a move it is the new line's text that is turned into 1 or 0.
    work[n - 1] = shown[n - 1] == kYes ? 1 : 0;
  } while (k != kKeyEsc);
  CloseWindow(3);
  // ESC keeps the edits. Comparing with the record first means that a switch stored as 0, set to
  // YES and back to NO, does not set the flag.
  for (int i = 0; i < 10; ++i)
    if (work[i] != record[i]) {
      record[i] = work[i];
      changesMade = true;
    }
}

// The list opens on the first type, whatever is stored, and only Enter ends it, so leaving it is
// always a choice. ReadSetupKey also sets LastKey, which is therefore Enter on return and keeps
// the loop of EditMiscellaneous running.
void SelectDropFile() {
  OpenWindowAt(4, 53, 7, 70, 9 + kDropFileTypes, "Input Dropfile");
  int sel = 1;
  for (int i = 1; i <= kDropFileTypes; ++i) WriteAt(56, 8 + i, i == 1 ? 11 : 3, i == 1 ? 1 : 0, kDropFileNames[i - 1]);
  for (;;) {
    uint8_t k = ReadSetupKey();
    if (k == kKeyUp || k == kKeyDown) {
      WriteAt(56, 8 + sel, 3, 0, kDropFileNames[sel - 1]);
      sel = k == kKeyDown ? sel % kDropFileTypes + 1 : (sel == 1 ? kDropFileTypes : sel - 1);
      WriteAt(56, 8 + sel, 11, 1, kDropFileNames[sel - 1]);
    } else if (k == kKeyEnter) {
      break;
    }
  }
  CloseWindow(4);
  WriteAt(61, 14, 11, 0, kDropFileNames[sel - 1]);
  if (gConfig.DropFileType != sel) {
    gConfig.DropFileType = static_cast<uint8_t>(sel);
    changesMade = true;
  }
}

// ESC typed inside one of the fields also leaves the screen: the screen and
// the fields read into the same LastKey.
void EditMiscellaneous() {
  MiscWork w{std::to_string(gConfig.TextForeground), std::to_string(gConfig.TextBackground), gConfig.BbsName.Text(),
             gConfig.LogFile.Text()};
  OpenWindowAt(3, 20, 11, 77, 18, "Miscellaneous settings");
  DrawMiscScreen(w);
  int i = 1;
  DrawMiscLabel(i, 11, 1);
  do {
    ShowItemHelp(1, i + 50);
    ReadSetupKey();
    if (LastKey == kKeyF1) {
      ShowHelpScreen(1, i, 4);
    } else if (LastKey == kKeyUp || LastKey == kKeyDown) {
      DrawMiscLabel(i, 3, 0);
      bool down = LastKey == kKeyDown;
      i = down ? i % 5 + 1 : (i == 1 ? 5 : i - 1);
      // The BBS name line is skipped in the direction of travel when the type has no use for it:
      // with type 1, Down from 3 lands on 5 and Up from 5 on 3.
      if (i == 4 && !UsesBbsName(gConfig.DropFileType)) i = down ? 5 : 3;
      DrawMiscLabel(i, 11, 1);
    } else if (LastKey == kKeyEnter) {
      PcTextAttr(11);
      switch (i) {
        case 1: InputField(61, 12, 2, 2, w.foreground, kClassDigits); break;
        case 2: InputField(61, 13, 2, 2, w.background, kClassDigits); break;
        case 3:
          SelectDropFile();
          // The new type may switch the BBS name line on or off, so the whole screen is drawn
          // again; that clears the highlight, which then has to be put back.
          DrawMiscScreen(w);
          DrawMiscLabel(3, 11, 1);
          break;
        case 4:
          InputField(61, 15, 15, 50, w.bbsName, kClassAny);
          DrawMiscScreen(w);
          DrawMiscLabel(4, 11, 1);
          break;
        default: InputField(61, 16, 15, 80, w.logFile, kClassAny); break;
      }
    }
  } while (LastKey != kKeyEsc);
  // An emptied colour field counts as 0, since TextToNumber starts from 0 and takes leading digits
  // only.
  int fg = TextToNumber(w.foreground), bg = TextToNumber(w.background);
  if (fg != gConfig.TextForeground || bg != gConfig.TextBackground || w.bbsName != gConfig.BbsName.Text() ||
      !EqualNoCase(w.logFile, gConfig.LogFile.Text()))
    changesMade = true;
  gConfig.TextForeground = static_cast<uint8_t>(fg);
  gConfig.TextBackground = static_cast<uint8_t>(bg);
  // The log file keeps the case it was typed in (Linux names are case-sensitive).
  gConfig.LogFile.Set(w.logFile);
  gConfig.BbsName.Set(w.bbsName);
  CloseWindow(3);
}
