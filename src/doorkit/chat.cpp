// The sysop's split-screen chat: the sysop's half on rows 2-11, the caller's
// on rows 13-22, each with its own cursor line and word wrap, drawn the same
// on the local screen and the caller's terminal.
#include "doorkit/chat.h"

#include <string_view>

#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "doorkit/fossil.h"
#include "doorkit/sysopkeys.h"
#include "platform/events.h"
#include "platform/keydecoder.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"

ChatState gChat;

namespace {

constexpr std::string_view kEnteringText = "SysOp entering chat mode...";
constexpr std::string_view kHelpBarText =
    "Press Ctrl + R to re-draw screen and Ctrl + W to clear your screen";
constexpr std::string_view kEndedText = "Chat mode ended.";
constexpr std::string_view kRubOut = "\b \b";

constexpr int kLineMax = 80;
constexpr int kKeepLines = 5;          // a scroll keeps the last five lines
constexpr int kIdleWaitMs = 100;       // longest block when neither side has input

constexpr uint8_t kBarFg = 15, kBarBg = 1, kHelpFg = 14;
constexpr int kSysopBarRow = 1, kCallerBarRow = 12, kHelpBarRow = 23;

constexpr uint8_t kBs = 8, kCr = 13, kEsc = 27, kCtrlR = 18, kCtrlW = 23;
constexpr uint8_t kFirstText = 28, kLastText = 254;

std::string& LineAt(ChatArea& a, int row) { return a.Lines[row - a.First]; }
int CurLength(ChatArea& a) { return static_cast<int>(LineAt(a, a.Cur).size()); }

// A bar text cut so it never wraps onto the next row.
std::string BarText(const std::string& name) { return (" " + name).substr(0, kLineMax - 1); }

// The name bar over the current row, in white on blue.
void DrawNameBar(const Pen& p, const std::string& name) {
  PenClearEol(p);
  PenWrite(p, BarText(name));
}

// Rows 1, 12 and 23; the screen has just been cleared, cursor at home.
void DrawBars(const Pen& p) {
  PenColor(p, kBarFg, kBarBg);
  DrawNameBar(p, gDoor.SysopName);
  PenGoto(p, 1, kCallerBarRow);
  DrawNameBar(p, gDoor.UserName);
  PenGoto(p, 1, kHelpBarRow);
  PenClearEol(p);
  PenColor(p, kHelpFg, kBarBg);
  PenWrite(p, kHelpBarText);
}

// The area's lines from its first row to its current row. Each row is placed
// by itself: a full 80-character line followed by a line end would push the
// next row down on a console that wraps at once. The sysop's half moves to
// its first row before taking its colour, the caller's half the other way
// round, as the redraw has always sent them.
void DrawAreaLines(const Pen& p, ChatArea& a, bool colourFirst) {
  if (colourFirst) PenColor(p, a.Colour, 0);
  for (int row = a.First; row <= a.Cur; ++row) {
    PenGoto(p, 1, row);
    if (row == a.First && !colourFirst) PenColor(p, a.Colour, 0);
    PenWrite(p, LineAt(a, row));
  }
}

// The lines F+5..L move up to F..F+4; the area is drawn again; cur := F+5.
void ScrollArea(ChatArea& a) {
  for (int i = 0; i < 10; ++i) a.Lines[i] = i < kKeepLines ? a.Lines[i + kKeepLines] : std::string();
  for (int row = a.Last; row >= a.First; --row) {
    GotoXY(1, row);
    ClearEol();
    if (row < a.First + kKeepLines) WriteLine(LineAt(a, row));
  }
  a.Cur = a.First + kKeepLines;
}

void Advance(ChatArea& a) {
  if (a.Cur == a.Last) ScrollArea(a);
  else ++a.Cur;
}

// After line P = cur - 1 was filled: its last word moves down to line cur.
void WordWrap(ChatArea& a) {
  std::string& prev = LineAt(a, a.Cur - 1);
  int c = 0;                                   // 1-based position of the last space
  for (int pos = kLineMax; pos >= 2; --pos) {
    if (prev[pos - 1] == ' ') {
      c = pos;
      break;
    }
  }
  if (c == 0) return;                          // one long word: it just goes on
  LineAt(a, a.Cur) = prev.substr(c);
  prev.resize(c - 1);
  GotoXY(c, a.Cur - 1);
  WriteStr(std::string(kLineMax + 1 - c, ' '));
  GotoXY(1, a.Cur);
  WriteStr(LineAt(a, a.Cur));
}

// BS: erase the last character, or join back to the line above.
void BackSpace(ChatArea& a) {
  std::string& line = LineAt(a, a.Cur);
  if (!line.empty()) {
    line.pop_back();
    WriteStr(kRubOut);
    return;
  }
  if (a.Cur == a.First) return;
  --a.Cur;
  std::string& above = LineAt(a, a.Cur);
  if (above.empty()) {                         // nothing to remove: just move up
    GotoXY(1, a.Cur);
  } else if (static_cast<int>(above.size()) == kLineMax) {
    GotoXY(kLineMax, a.Cur);
    WriteStr(" ");
    GotoXY(kLineMax, a.Cur);
    above.pop_back();
  } else {
    GotoXY(static_cast<int>(above.size()) + 1, a.Cur);
    above.pop_back();
    WriteStr(kRubOut);
  }
}

void TypeChar(ChatArea& a, uint8_t key) {
  std::string& line = LineAt(a, a.Cur);
  if (static_cast<int>(line.size()) >= kLineMax) return;
  line.push_back(static_cast<char>(key));
  WriteChar(key);
  if (static_cast<int>(line.size()) < kLineMax) return;
  uint8_t last = static_cast<uint8_t>(line.back());
  Advance(a);
  if (last > ' ') WordWrap(a);
}

void ClearArea(ChatArea& a) {
  for (auto& l : a.Lines) l.clear();
  for (int row = a.Last; row >= a.First; --row) {
    GotoXY(1, row);
    ClearEol();
  }
  a.Cur = a.First;
}

// The sysop's extended keys inside the chat; others do nothing.
void ChatExtendedKey(uint8_t scan) {
  const SysopKey* k = FindSysopKey(scan);
  if (k && k->inChat) RunSysopKey(*k, scan);
}

}  // namespace

void ChatStart() {
  SetColor(14, 0);
  WriteLine("");
  WriteLine("");
  WriteLine(kEnteringText);
  SetBackground(0);
  ClearScreen();
  DrawBars(Pen{});
  SetColor(3, 0);
  GotoXY(1, 2);
  gChat = ChatState{};
}

void ChatRedraw(bool bothSides) {
  // The sysop's own redraw leaves the caller's screen untouched.
  Pen p{bothSides ? PenSide::kBoth : PenSide::kLocalOnly};
  PenClearScreen(p);
  DrawBars(p);
  DrawAreaLines(p, gChat.Sysop, false);
  DrawAreaLines(p, gChat.Caller, true);
  if (bothSides) {
    GotoXY(static_cast<int>(gChat.Caller.Lines[gChat.Caller.Cur - gChat.Caller.First].size()) + 1,
           gChat.Caller.Cur);
    return;
  }
  // The local colour follows the caller's again, so both sides stay alike.
  PcTextAttr(static_cast<uint8_t>(gDoor.CurBg * 16 + gDoor.CurFg));
  GotoXY(CurLength(gChat.Sysop) + 1, gChat.Sysop.Cur);
}

void ChatAreaKey(ChatArea& a, uint8_t key) {
  if (gDoor.CurFg != a.Colour) SetColor(a.Colour, 0);
  GotoXY(CurLength(a) + 1, a.Cur);
  if (key == kBs) BackSpace(a);
  else if (key == kCr) {
    Advance(a);
    GotoXY(1, a.Cur);
  } else if (key == kCtrlW) ClearArea(a);
  else if (key == kCtrlR) ChatRedraw(&a == &gChat.Caller);
  else if (key >= kFirstText && key <= kLastText) TypeChar(a, key);
}

void ChatEnd() {
  SetColor(14, 0);
  ClearScreen();
  WriteLine(kEndedText);
  WriteLine("");
  WaitSeconds(1);
}

void SysopChat(bool /*ansi*/) {
  // Callers without ANSI are turned away at start-up; the same screen serves.
  ChatStart();
  for (;;) {
    bool handled = false;
    bool sysopEsc = false;
    if (TermKeyWaiting()) {
      PcKey k = TermReadKey();
      handled = true;
      if (k.ch == 0) ChatExtendedKey(k.scan);
      else if (k.ch == kEsc) sysopEsc = true;
      else ChatAreaKey(gChat.Sysop, k.ch);
    }
    if (RemoteKeyAvailable()) {
      CheckCarrier();
      uint8_t b = ReadRemoteChar();
      handled = true;
      if (b != kEsc && b != 0) ChatAreaKey(gChat.Caller, b);   // the caller cannot end the chat
    }
    if (sysopEsc) break;
    if (!handled) WaitForInput(kIdleWaitMs);
  }
  ChatEnd();
}
