// The executor of the local ANSI interpreter: one named handler per final
// byte, found through a {final, handler} table, and the text bytes. Both work
// with the PC screen's own operations; the parameters come from gAnsi.
#include "doorkit/ansiexec.h"

#include <algorithm>
#include <array>

#include "doorkit/ansistate.h"
#include "doorkit/fossil.h"
#include "doorkit/pollbudget.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"

namespace {

// PC text attribute: foreground in bits 0-2, bright bit 3, background in
// bits 4-6, blink bit 7.
constexpr uint8_t kAttrForeground = 0x07, kAttrBright = 0x08, kAttrBackground = 0x70, kAttrBlink = 0x80;
constexpr int kBackgroundShift = 4;
constexpr uint8_t kAttrNormal = 0x07;   // light grey on black

// The PC's colour numbers.
enum PcColour : uint8_t { kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGrey };
// The ANSI colour numbers 0-7 (30 black, 31 red, 32 green, ...) as PC colours.
constexpr uint8_t kAnsiToPc[8] = {kBlack, kRed, kGreen, kBrown, kBlue, kMagenta, kCyan, kLightGrey};

// Select graphic rendition parameters.
enum : uint16_t {
  kSgrReset = 0,
  kSgrBold = 1,
  kSgrFaint = 2,
  kSgrUnderline = 4,
  kSgrBlink = 5,
  kSgrReverse = 7,
  kSgrNormalIntensity = 22,
  kSgrUnderlineOff = 24,
  kSgrBlinkOff = 25,
  kSgrReverseOff = 27,
  kSgrForeground = 30,   // 30-37
  kSgrBackground = 40,   // 40-47
};

constexpr uint8_t kBel = 7, kBs = 8, kTab = 9;
constexpr int kTabWidth = 8;
constexpr int kTabLastColumn = 70;   // no tab stop past this column
constexpr int kBellHz = 500, kBellMs = 50, kBellSilenceMs = 50;
constexpr int kLastTextMode = 3;     // mode sets above the BIOS text modes are ignored

constexpr AnsiRenditionStep Colours(uint8_t keep, uint8_t set) {
  return {static_cast<uint16_t>(kAnsiReverseBit | keep), set};
}
constexpr AnsiRenditionStep kReverseOn = {0xFF, kAnsiReverseBit}, kReverseOff = {0xFF, 0};

// The CGA screen has no underline: underline shows as a blue foreground,
// its end as a red one.
constexpr std::array<AnsiRenditionStep, kAnsiRenditionLimit + 1> MakeRenditions() {
  std::array<AnsiRenditionStep, kAnsiRenditionLimit + 1> r{};
  r[kSgrReset] = {0, kAttrNormal};
  r[kSgrBold] = Colours(0xFF, kAttrBright);
  r[kSgrFaint] = r[kSgrNormalIntensity] = Colours(static_cast<uint8_t>(~kAttrBright), 0);
  r[kSgrUnderline] = Colours(static_cast<uint8_t>(~kAttrForeground), kBlue);
  r[kSgrBlink] = Colours(0xFF, kAttrBlink);
  r[kSgrReverse] = kReverseOn;
  r[kSgrUnderlineOff] = Colours(static_cast<uint8_t>(~kAttrForeground), kRed);
  r[kSgrBlinkOff] = Colours(static_cast<uint8_t>(~kAttrBlink), 0);
  r[kSgrReverseOff] = kReverseOff;
  for (int c = 0; c < 8; ++c) {
    r[kSgrForeground + c] = Colours(static_cast<uint8_t>(~kAttrForeground), kAnsiToPc[c]);
    r[kSgrBackground + c] =
        Colours(static_cast<uint8_t>(~kAttrBackground), static_cast<uint8_t>(kAnsiToPc[c] << kBackgroundShift));
  }
  return r;
}

int WindowWidth() { return gScreen.winRight - gScreen.winLeft + 1; }
int WindowHeight() { return gScreen.winBottom - gScreen.winTop + 1; }

// The parameter reader: parameter i as sent (0 when absent); a count's,
// with its default of 1 for a 0, is AnsiCountParam.
int Param(int i) { return gAnsi.Params[i]; }

void SelectRendition(uint8_t) {
  AnsiRenditionStep step;
  for (int i = 0; i < gAnsi.Count; ++i) AnsiRenditionThen(step, gAnsi.Params[i]);
  AnsiSelectRendition(step);
}

// Vertical moves past the window's edge come in at the other edge.
void CursorUp(uint8_t) {
  int y = PcWhereY(), n = AnsiCountParam(0);
  PcGotoXY(PcWhereX(), y - n >= 1 ? y - n : WindowHeight());
}

void CursorDown(uint8_t) {
  int y = PcWhereY(), n = AnsiCountParam(0);
  PcGotoXY(PcWhereX(), y + n <= WindowHeight() ? y + n : 1);
}

void CursorForward(uint8_t) {
  PcGotoXY(AnsiForwardColumn(PcWhereX(), AnsiCountParam(0), WindowWidth()), PcWhereY());
}

void CursorBack(uint8_t) {
  int x = PcWhereX(), n = AnsiCountParam(0);
  PcGotoXY(x - n >= 1 ? x - n : 1, PcWhereY());
}

// A position outside the window leaves the cursor where it is.
void CursorPosition(uint8_t) {
  int row = AnsiCountParam(0), col = AnsiCountParam(1);
  if (col <= WindowWidth() && row <= WindowHeight()) PcGotoXY(col, row);
}

void EraseDisplay(uint8_t) {
  if (Param(0) == 2) PcClrScr();
}

void EraseLine(uint8_t) {
  if (Param(0) == 0) PcClrEol();
}

void InsertLines(uint8_t) {
  for (int i = std::min(Param(0), WindowHeight()); i > 0; --i) PcInsLine();
}

void DeleteLines(uint8_t) {
  for (int i = std::min(Param(0), WindowHeight()); i > 0; --i) PcDelLine();
}

// Set and reset mode both select the BIOS text mode given.
void SetMode(uint8_t) {
  if (Param(0) <= kLastTextMode) PcTextMode(Param(0));
}

void SaveCursor(uint8_t) {
  gAnsi.SavedX = static_cast<uint8_t>(PcWhereX());
  gAnsi.SavedY = static_cast<uint8_t>(PcWhereY());
}

void RestoreCursor(uint8_t) { PcGotoXY(gAnsi.SavedX, gAnsi.SavedY); }

// Sequences the screens may send that change nothing locally.
void Ignore(uint8_t) {}

using Handler = void (*)(uint8_t final);
struct FinalHandler {
  char final;
  Handler handler;
};
constexpr FinalHandler kHandlers[] = {
    {'A', CursorUp},       {'B', CursorDown},    {'C', CursorForward}, {'D', CursorBack},
    {'H', CursorPosition}, {'f', CursorPosition}, {'J', EraseDisplay},  {'K', EraseLine},
    {'L', InsertLines},    {'M', DeleteLines},   {'h', SetMode},       {'l', SetMode},
    {'m', SelectRendition}, {'s', SaveCursor},   {'u', RestoreCursor}, {'P', Ignore},
    {'@', Ignore},         {'R', Ignore},        {'n', Ignore},
};

// The handler table indexed by final byte; a byte without one shows as text.
constexpr std::array<Handler, 256> MakeDispatch() {
  std::array<Handler, 256> d{};
  for (Handler& h : d) h = AnsiTextByte;
  for (const FinalHandler& f : kHandlers) d[static_cast<uint8_t>(f.final)] = f.handler;
  return d;
}
constexpr std::array<Handler, 256> kDispatch = MakeDispatch();

}  // namespace

void AnsiTextByte(uint8_t b) {
  if (b > ' ') {
    PcWriteChar(b);
    return;
  }
  int x = PcWhereX();
  switch (b) {
    case kBel:
      TermBeep(kBellHz, kBellMs, kBellSilenceMs);
      // As after every pause of the door's: carrier and keys are looked at afresh.
      CarrierCheckNext();
      ForgetQuietKeyChecks();
      break;
    case kBs:
      if (x >= 2) PcWrite("\b \b");
      break;
    case kTab:
      if (x <= kTabLastColumn) PcGotoXY((x - 1) / kTabWidth * kTabWidth + kTabWidth + 1, PcWhereY());
      break;
    default:
      PcWriteChar(b);
      break;
  }
}

void AnsiExecute(uint8_t final) { kDispatch[final](final); }

constinit const std::array<AnsiRenditionStep, kAnsiRenditionLimit + 1> kAnsiRenditionSteps = MakeRenditions();

