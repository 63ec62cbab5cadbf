// The next-caller message editor: a 14-line form inside an ANSI frame, the
// editing loop over the lines, and the save box (save, abort, continue, and
// the colour-code chart when that choice is switched on).
#include "door/editor.h"

#include <algorithm>
#include <string>

#include "config/config.h"
#include "config/log.h"
#include "door/doorapp.h"
#include "door/msgfiles.h"
#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "doorkit/keys.h"
#include "platform/text.h"

namespace {

constexpr uint8_t kEnter = 13, kEsc = 27, kCtrlZ = 26;
constexpr uint8_t kLineMax = 79;
constexpr int kFirstLineRow = 5;
constexpr int kKeyWaitMs = 1000;
const char* const kEditorCredit = kMenuCredit;   // 21 characters, as on the menu

std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string Bar(int n) { return std::string(static_cast<size_t>(n), '\xC4'); }

const std::string kScreenTop =
    "\x1B[40m\x1B[2J\x1B[H\x1B[0;36;44m\xDA" + Bar(78) + "\xBF" +
    "\xB3" + Blanks(3) + "\x1B[0;1;44m" + kProgramTitle + Blanks(13) + "\x1B[0;1;33;44m" + kEditorCredit +
    " \x1B[0;36;44m\xB3" +
    "\xB3" + Blanks(23) + "\x1B[0;44mEdit Text Max (\x1B[0;1;31;44m14\x1B[0;44m) Lines" + Blanks(31) +
    "\x1B[0;36;44m\xB3" +
    "\xC0" + Bar(78) + "\xD9\x1B[0m";

const std::string kScreenBottom =
    "\x1B[0;36;44m\xDA" + Bar(78) + "\xBF\x1B[40m\x1B[44m" +
    "\xB3" + Blanks(17) + "\x1B[0m\x1B[1;44m  Press\x1B[1;44m [\x1B[0;1;33;44mESC\x1B[0m\x1B[1;44m] or " +
    "\x1B[1;44m[\x1B[0;1;33;44mCTRL-Z\x1B[0m\x1B[1;44m] to Save Message" + Blanks(20) + "\x1B[0;36;44m\xB3" +
    "\xC0" + Bar(78) + "\xD9\x1B[0m";

const std::string kBoxTop = "\x1B[0;36;44m\xDA" + Bar(37) + "\xBF";
const std::string kBoxSaveStart =
    "\x1B[0;36;44m\xB3[\x1B[0;1;33;44mS\x1B[0;36;44m] \x1B[0;1;36;44mSave Message ";
const std::string kBoxSaveColour =
    kBoxSaveStart + "\x1B[0;36;44m    [\x1B[0;1;33;44mK\x1B[0;36;44m] \x1B[0;1;36;44mChoose color" +
    "\x1B[0;36;44m\xB3\x1B[40m\r\n";
const std::string kBoxSavePlain = kBoxSaveStart + "\x1B[0;36;44m" + Blanks(20) + "\x1B[0;36;44m\xB3\x1B[40m\r\n";
const std::string kBoxAbort =
    "\x1B[0;36;44m\xB3[\x1B[0;1;33;44mA\x1B[0;36;44m] \x1B[0;1;36;44mAbort Message    \x1B[0;36;44m[" +
    std::string("\x1B[0;1;33;44mC\x1B[0;36;44m] \x1B[0;1;36;44mContinue    \x1B[0;36;44m\xB3\x1B[40m\r\n");
const std::string kBoxBottom = "\x1B[0;36;44m\xC0" + Bar(37) + "\xD9\x1B[0m";

enum SaveChoice { kSave, kAbort, kContinue, kColours };

// Blocks until a key waits on either side.
void WaitForKey() {
  while (!KeyAvailable()) WaitForKeyEvent(kKeyWaitMs);
}

void DrawLines() {
  for (int n = 0; n < kMessageLines; ++n) {
    SetColor(15, 0);
    GotoXY(1, n + kFirstLineRow);
    WriteLine(gMessageLines[n]);
  }
}

void DrawEditorScreen() {
  WriteAnsi(kScreenTop);
  DrawLines();
  GotoXY(1, 19);
  WriteAnsi(kScreenBottom);
}

// The cursor stands right after line n's text, in the editing colours (a hot
// key such as chat may have moved it meanwhile).
bool CursorAfterLine(int n) {
  size_t len = gMessageLines[n - 1].size();
  return len < 80 && WhereY() == n + kFirstLineRow - 1 && WhereX() == static_cast<int>(std::min<size_t>(len + 1, 80)) &&
         gDoor.CurFg == 15 && gDoor.CurBg == 0;
}

// Edits the lines until ESC or Ctrl-Z.
void EditingLoop() {
  DrawLines();
  int current = 1;
  // The cursor stands after the current line's text with its colours set: a
  // key the full line dropped needs no redraw of the line.
  bool inPlace = false;
  for (;;) {
    if (current > kMessageLines) current = 1;
    if (current == 0) current = kMessageLines;
    gDoor.ExtKey = 0;
    uint8_t key;
    if (inPlace && CursorAfterLine(current)) {
      key = InputLineInPlace(gMessageLines[current - 1], kLineMax);
    } else {
      SetColor(15, 0);
      GotoXY(1, current + kFirstLineRow - 1);
      key = InputLine(gMessageLines[current - 1], kLineMax);
    }
    inPlace = false;
    if (gDoor.ExtKey == kExtUp) {
      --current;
      gDoor.ExtKey = 0;
    } else if (gDoor.ExtKey == kExtDown) {
      ++current;
      gDoor.ExtKey = 0;
    } else if (key == kEnter) {
      if (current < kMessageLines) {
        ++current;
      } else {
        inPlace = true;   // ENTER on the last line stays where it is
      }
    } else if (key == kEsc || key == kCtrlZ) {
      return;
    } else if (gDoor.ExtKey == 0) {
      // A full line dropped the key (or none waited): the next pass goes on
      // where the cursor is, after waiting for a key.
      inPlace = true;
      if (key == 0) WaitForKey();
    } else {
      inPlace = true;     // a horizontal key, Home or End: the same line again
    }
  }
}

void ShowColourChart() {
  WriteLine("");
  SetColor(3, 4);
  WriteLine("\xDA" + Bar(11) + "Color \xC4 Codes" + Bar(53) + "\xBF");
  SetColor(11, 4);
  WriteLine(" ForeGround Color codes:" + Blanks(79 - 24));
  SetColor(15, 4);
  WriteLine(" 0=Black,1=Blue,2=Green,3=Cyan,4=Red,5=Magenta,6=Brown,7=L-Gray,8=D-Gray,      ");
  WriteLine(" 9=L-Blue,10=L-Green,11=L-Cyan,12=L-Red,13=L-Magenta,14=Yellow,15=White.       ");
  WriteLine(Blanks(79));
  SetColor(11, 4);
  WriteLine(" Background Color codes:" + Blanks(79 - 24));
  SetColor(15, 4);
  WriteLine(" 0=black 1=Blue 2=Green 3=Cyan 4=Red 5=Magenta 6=Brown 7=L-Gray                ");
  SetColor(3, 4);
  WriteStr("\xC0" + Bar(77) + "\xD9");
  SetColor(0, 0);
  WriteLine(Blanks(82));
  WriteLine(Blanks(81));
  // A full row ends itself: a line end after it would add a blank row (and
  // scroll) on a terminal that wraps at once, but not on the VT100 family.
  WriteStr(Blanks(80));
}

SaveChoice SaveBox() {
  bool colours = gConfig.ColourChoiceEnabled != 0;
  SetColor(0, 0);
  GotoXY(10, 8);
  WriteAnsi(kBoxTop);
  GotoXY(10, 9);
  WriteAnsi(colours ? kBoxSaveColour : kBoxSavePlain);
  GotoXY(10, 10);
  WriteAnsi(kBoxAbort);
  GotoXY(10, 11);
  WriteAnsi(kBoxBottom);
  SetColor(15, 0);
  for (;;) {
    WaitForKey();
    switch (UpperChar(GetKey())) {
      case 'S': return kSave;
      case 'A': return kAbort;
      case 'C': return kContinue;
      case 'K':
        if (colours) return kColours;
        break;
      default: break;
    }
  }
}

}  // namespace

void EditMessage() {
  DrawEditorScreen();
  for (;;) {
    EditingLoop();
    switch (SaveBox()) {
      case kSave:
        WriteLog("\xFE USER Saves new message");
        CreateMessageFiles();
        return;
      case kAbort:
        WriteLog("\xFE USER Aborts new message");
        return;
      case kColours:
        ShowColourChart();
        WaitForKey();
        GetKey();
        WriteLog("\xFE USER Aborts new message");
        return;
      case kContinue:
        DrawLines();
        DrawEditorScreen();
        break;
    }
  }
}
