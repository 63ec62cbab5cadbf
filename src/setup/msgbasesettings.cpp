// The message-base screen with its type pop-up, and the paging-hours screen.
#include "setup/msgbasesettings.h"

#include <cstdio>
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

// Edits the message-base settings and the paging hours held in gConfig. Both screens work on text
// copies of the stored values and write them back after ESC has ended their loop, so ESC keeps the
// edits instead of cancelling them. The base type is the exception: its pop-up stores it at once,
// and the settings screen, still open, follows the new type in which lines it lets the user reach.
constexpr int kHudson = 1, kMsg = 3;
// All three are 7 characters wide, so a newly drawn name fully covers the old one.
const char* const kTypeNames[3] = {"HUDSON ", "JAM    ", "*.MSG  "};
const char* const kMsgBaseLabels[6] = {"Msg Base Type   :", "Path to Msgbase :", "Msg Area        :",
                                       "Origin line     :", "From Address    :", "To Address      :"};
constexpr int kMaxArea = 255;   // MsgBaseArea is one byte

// Number of lines the bar can reach. SelectMsgBaseType changes it while the loop of
// EditMsgBaseSettings is running.
int gLineCount = 4;

// A stored type outside 1 to 3 is shown as type 1, which keeps the index inside the array.
const char* TypeName(int type) { return kTypeNames[(type >= 1 && type <= 3 ? type : 1) - 1]; }

int LineCountOf(int type) { return type == kMsg ? 6 : 4; }

void DrawMsgLabel(int i, int fg, int bg) { WriteAt(10, 4 + i, fg, bg, kMsgBaseLabels[i - 1]); }

std::string RightAligned(int v, int width) {
  char buf[16];
  // The width is a minimum: with width 2, 7 becomes a blank and 7, while a duration of 120 still
  // appears in full.
  std::snprintf(buf, sizeof buf, "%*d", width, v);
  return buf;
}

// The array holds start hour, start minute, end hour, end minute and duration, so the second pass
// takes w[2] and w[3].
void DrawPagingValues(const std::string (&w)[5]) {
  for (int line = 0; line < 2; ++line) {
    WriteAt(28, 5 + line, 7, 0, RightAligned(TextToNumber(w[line * 2]), 2));
    WriteAt(30, 5 + line, 2, 0, ":");
    WriteAt(31, 5 + line, 7, 0, RightAligned(TextToNumber(w[line * 2 + 1]), 2));
  }
  WriteAt(28, 7, 7, 0, RightAligned(TextToNumber(w[4]), 2));
}

}  // namespace

// ENTER is the only way out, and it stays in LastKey, so the settings loop underneath goes on. If
// the stored type is out of range the bar starts on 1, and confirming that replaces the stored
// value and counts as a change.
void SelectMsgBaseType() {
  OpenWindowAt(4, 49, 4, 57, 8, "MsgType");
  int sel = gConfig.MsgBaseType >= 1 && gConfig.MsgBaseType <= 3 ? gConfig.MsgBaseType : kHudson;
  for (int t = 1; t <= 3; ++t) WriteAt(50, 4 + t, 11, t == sel ? 1 : 0, kTypeNames[t - 1]);
  for (;;) {
    uint8_t k = ReadSetupKey();
    if ((k == kKeyUp && sel > 1) || (k == kKeyDown && sel < 3)) {
      WriteAt(50, 4 + sel, 11, 0, kTypeNames[sel - 1]);
      sel += k == kKeyDown ? 1 : -1;
      WriteAt(50, 4 + sel, 11, 1, kTypeNames[sel - 1]);
    } else if (k == kKeyEnter) {
      break;
    }
  }
  gLineCount = LineCountOf(sel);
  // Column 28 lies left of the pop-up, which spans columns 49 to 57, so the settings row can be
  // updated before it closes.
  WriteAt(28, 5, 15, 0, kTypeNames[sel - 1]);
  CloseWindow(4);
  if (gConfig.MsgBaseType != sel) {
    gConfig.MsgBaseType = static_cast<uint8_t>(sel);
    changesMade = true;
  }
}

void EditMsgBaseSettings() {
  std::string path = gConfig.MsgBasePath.Text();
  std::string area = std::to_string(gConfig.MsgBaseArea);
  std::string origin = gConfig.OriginLine.Text();
  std::string from = gConfig.FromAddress.Text();
  std::string to = gConfig.ToAddress.Text();
  gLineCount = LineCountOf(gConfig.MsgBaseType);
  OpenWindowAt(3, 9, 4, 71, 11, "Msgbase settings");
  for (int i = 1; i <= 6; ++i) DrawMsgLabel(i, 3, 0);
  WriteAt(28, 5, 15, 0, TypeName(gConfig.MsgBaseType));
  WriteAt(28, 6, 15, 0, path.substr(0, 43));
  WriteAt(28, 7, 15, 0, area);
  WriteAt(28, 8, 15, 0, origin.substr(0, 43));
  WriteAt(28, 9, 15, 0, from);
  WriteAt(28, 10, 15, 0, to);
  int i = 1;
  DrawMsgLabel(i, 11, 1);
  // An ESC that ends a field remains in LastKey and therefore ends this loop too.
  do {
    ShowItemHelp(1, i + 30);
    ReadSetupKey();
    if (LastKey == kKeyF1) {
      ShowHelpScreen(1, i + 30, 4);
    } else if (LastKey == kKeyDown || LastKey == kKeyUp) {
      DrawMsgLabel(i, 3, 0);
      bool down = LastKey == kKeyDown;
      i = down ? (i >= gLineCount ? 1 : i + 1) : (i <= 1 ? gLineCount : i - 1);
      if (i == 3 && gConfig.MsgBaseType != kHudson) i = down ? 4 : 2;
      DrawMsgLabel(i, 11, 1);
    } else if (LastKey == kKeyEnter) {
      PcTextAttr(15);
      switch (i) {
        case 1: SelectMsgBaseType(); break;
        case 2:
          InputField(28, 6, 43, 80, path, kClassPath);
          CheckMsgBasePath(gConfig.MsgBaseType, path);
          break;
        case 3:
          if (gConfig.MsgBaseType == kHudson) {
            InputField(28, 7, 3, 3, area, kClassDigits);
            CheckHudsonArea(area);
          }
          break;
        case 4: InputField(28, 8, 43, 80, origin, kClassAny); break;
        case 5: InputField(28, 9, 15, 15, from, kClassPath); break;
        case 6: InputField(28, 10, 15, 15, to, kClassPath); break;
      }
    }
  } while (LastKey != kKeyEsc);
  // An area above 255 does not fit the byte: the stored area is kept.
  int areaNumber = TextToNumber(area);
  // The range is tested before the cast, which would turn 300 into 44. An emptied field counts as
  // 0.
  if (areaNumber <= kMaxArea && areaNumber != gConfig.MsgBaseArea) {
    gConfig.MsgBaseArea = static_cast<uint8_t>(areaNumber);
    changesMade = true;
  }
  // The path keeps the case it was typed in; a change of case alone is no change.
  if (!EqualNoCase(path, gConfig.MsgBasePath.Text())) changesMade = true;
  // Stored whatever the comparison said, so a change of case alone reaches gConfig without raising
  // changesMade.
  gConfig.MsgBasePath.Set(path);
  // The field accepts 80 characters but 70 are kept. Cutting before the comparison means that text
  // added behind a full 70 does not count as a change.
  std::string origin70 = origin.substr(0, 70);
  if (origin70 != gConfig.OriginLine.Text()) {
    gConfig.OriginLine.Set(origin70);
    changesMade = true;
  }
  if (from != gConfig.FromAddress.Text()) {
    gConfig.FromAddress.Set(from);
    changesMade = true;
  }
  if (to != gConfig.ToAddress.Text()) {
    gConfig.ToAddress.Set(to);
    changesMade = true;
  }
  CloseWindow(3);
}

void EditPagingHours() {
  std::string w[5] = {std::to_string(gConfig.PageStartHour), std::to_string(gConfig.PageStartMinute),
                      std::to_string(gConfig.PageEndHour), std::to_string(gConfig.PageEndMinute),
                      std::to_string(gConfig.PageDuration())};
  const char* const labels[3] = {"Start Time      :", "End Time        :", "Paging Duration :"};
  OpenWindowAt(3, 9, 4, 40, 8, "Paging Hours");
  for (int line = 1; line <= 3; ++line) WriteAt(10, 4 + line, line == 1 ? 11 : 3, line == 1 ? 1 : 0, labels[line - 1]);
  DrawPagingValues(w);
  int i = 1;
  do {
    ShowItemHelp(1, i + 40);
    ReadSetupKey();
    if (LastKey == kKeyDown || LastKey == kKeyUp) {
      WriteAt(10, 4 + i, 3, 0, labels[i - 1]);
      // Wraps over the three lines: Down from 3 gives 3 % 3 + 1 = 1, and Up from 1 gives 3.
      i = LastKey == kKeyDown ? i % 3 + 1 : (i == 1 ? 3 : i - 1);
      WriteAt(10, 4 + i, 11, 1, labels[i - 1]);
    } else if (LastKey == kKeyEnter) {
      if (i == 3) {
        InputField(28, 7, 3, 3, w[4], kClassDigits);
      } else {
        // The minute field opens whatever key ended the hour field.
        InputField(28, 4 + i, 2, 2, w[(i - 1) * 2], kClassDigits);
        // Line i owns the pair starting at w[(i - 1) * 2]: for the end time, i = 2, these are w[2]
        // and w[3].
        InputField(31, 4 + i, 2, 2, w[(i - 1) * 2 + 1], kClassDigits);
      }
    } else if (LastKey == kKeyF1) {
      ShowHelpScreen(1, i + 40, 4);
    }
  } while (LastKey != kKeyEsc);
  int v[5];
  for (int n = 0; n < 5; ++n) v[n] = TextToNumber(w[n]);
  // All five values are accepted or dropped together: a start hour of 25 also discards a newly
  // typed duration. The end hour runs from 1 to 24, so an end hour left empty, which reads as 0,
  // is refused as well.
  bool accepted = v[0] <= 23 && v[1] <= 59 && v[2] >= 1 && v[2] <= 24 && v[3] <= 59;
  if (accepted && (v[0] != gConfig.PageStartHour || v[1] != gConfig.PageStartMinute || v[2] != gConfig.PageEndHour ||
                   v[3] != gConfig.PageEndMinute || v[4] != gConfig.PageDuration())) {
    gConfig.PageStartHour = static_cast<uint8_t>(v[0]);
    gConfig.PageStartMinute = static_cast<uint8_t>(v[1]);
    gConfig.PageEndHour = static_cast<uint8_t>(v[2]);
    gConfig.PageEndMinute = static_cast<uint8_t>(v[3]);
    gConfig.SetPageDuration(static_cast<uint16_t>(v[4]));
    changesMade = true;
  }
  CloseWindow(3);
}
