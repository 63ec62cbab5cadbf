// Console output to both sides: the caller over the link (buffered, flushed at
// every wait) and the local PC screen (painted at every wait).
#include "doorkit/console.h"

#include <algorithm>

#include "doorkit/ansi.h"
#include "doorkit/callrecord.h"
#include "doorkit/fossil.h"
#include "doorkit/pollbudget.h"
#include "doorkit/rowends.h"
#include "platform/clock.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"

namespace {
constexpr char kEsc = 27;
constexpr const char* kFgEntry[16] = {"[0;30", "[0;34", "[0;32", "[0;36", "[0;31", "[0;35", "[0;33", "[0;37",
                                      "[1;30", "[1;34", "[1;32", "[1;36", "[1;31", "[1;35", "[1;33", "[1;37"};
constexpr const char* kBgEntry[8] = {";40m", ";44m", ";42m", ";46m", ";41m", ";45m", ";43m", ";47m"};
constexpr const char* kReset = "\x1b[0m";
// Clear and home: the VT100 family leaves the cursor where it was on ESC[2J.
constexpr const char* kClearScreen = "\x1b[2J\x1b[H";
constexpr const char* kClearEol = "\x1b[K";
constexpr int kTicksPerSecond = 18;
constexpr double kMsPerTick = 86400000.0 / 1573040.0;   // one BIOS tick
constexpr int kSleepSliceMs = 100;

// The colour sequence for the current colours, without the leading reset.
std::string CurrentColorSequence() {
  return std::string(1, kEsc) + kFgEntry[gDoor.CurFg & 15] + kBgEntry[gDoor.CurBg & 7];
}

// On a caller whose width is not 80 the full rows are ended explicitly;
// at exactly 80 every byte goes out as it is.
RowEnder gRowEnder;
constexpr int kRowColumns = 80;

constexpr Pen kCallerPen{PenSide::kCallerOnly};

// One byte to the caller, after its carrier check.
void CallerChar(uint8_t c) {
  CheckCarrier();
  if (LinkColumns() == kRowColumns)
    LinkSend(c);
  else
    SendToCaller(std::string_view(reinterpret_cast<const char*>(&c), 1));
}

void PenChar(const Pen& p, uint8_t c) {
  if (p.side == PenSide::kBoth) WriteChar(c);
  else if (p.side == PenSide::kLocalOnly) PcWriteChar(c);
  else if (gDoor.Remote) CallerChar(c);
}

// A colour change on the caller's side (the colours recorded are the
// caller's), and on the local screen too unless `callerOnly`.
void ChangeForeground(uint8_t fg, bool callerOnly) {
  if (fg >= 16 || !gDoor.Ansi) return;
  if (!callerOnly) PcTextColor(fg);
  gDoor.CurFg = fg;
  if (fg < 8) PenWrite(kCallerPen, kReset);
  PenWrite(kCallerPen, CurrentColorSequence());
}

void ChangeBackground(uint8_t bg, bool callerOnly) {
  if (bg >= 8 || !gDoor.Ansi) return;
  if (!callerOnly) PcTextBackground(bg);
  gDoor.CurBg = bg;
  PenWrite(kCallerPen, kReset);
  PenWrite(kCallerPen, CurrentColorSequence());
}
}  // namespace

void SendToCaller(std::string_view s) {
  if (LinkColumns() == kRowColumns) {
    LinkSendStr(s);
    return;
  }
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) RowEndsFeed(gRowEnder, static_cast<uint8_t>(c), out);
  LinkSendStr(out);
}

// Pending output goes out: the link buffer to the caller, the screen to the sysop.
void FlushOutput() {
  if (LinkIsOpen()) {
    LinkFlush();
    CarrierCheckNext();   // a failed write shows at the next byte
  }
  TermPaint(true);
}

void WriteChar(uint8_t c) {
  if (gDoor.Remote) CallerChar(c);
  if (!gDoor.RemoteOnly) PcWriteChar(c);
}

void WriteStr(std::string_view s) {
  for (char c : s) WriteChar(static_cast<uint8_t>(c));
}

void WriteLine(std::string_view s) {
  WriteStr(s);
  WriteChar(13);
  WriteChar(10);
}

void WriteAnsi(std::string_view s) {
  AnsiWrite(s);
  // The remote gets the text unchanged, with one carrier check for all of it.
  if (gDoor.Remote) {
    CheckCarrierFor(static_cast<unsigned>(s.size()));
    SendToCaller(s);
  }
}

void SetForeground(uint8_t fg) { ChangeForeground(fg, false); }

void SetBackground(uint8_t bg) { ChangeBackground(bg, false); }

void SetColor(uint8_t fg, uint8_t bg) { PenColor(Pen{}, fg, bg); }

std::string ColorCode(uint8_t fg, uint8_t bg) {
  if (fg >= 16 || bg >= 8) return {};
  std::string r = fg < 8 ? kReset : "";
  return r + kEsc + kFgEntry[fg] + kBgEntry[bg];
}

void ClearScreen() { PenClearScreen(Pen{}); }

void ClearEol() { PenClearEol(Pen{}); }

void GotoXY(int x, int y) { PenGoto(Pen{}, x, y); }

void PenWrite(const Pen& p, std::string_view s) {
  if (p.side == PenSide::kBoth) WriteStr(s);
  else if (p.side == PenSide::kLocalOnly) PcWrite(s);
  else if (gDoor.Remote)
    for (char c : s) CallerChar(static_cast<uint8_t>(c));
}

void PenColor(const Pen& p, uint8_t fg, uint8_t bg) {
  if (p.side == PenSide::kLocalOnly) {
    PcTextAttr(static_cast<uint8_t>(bg * 16 + fg));
    return;
  }
  ChangeForeground(fg, p.side == PenSide::kCallerOnly);
  ChangeBackground(bg, p.side == PenSide::kCallerOnly);
  gDoor.SavedFg = fg;
  gDoor.SavedBg = bg;
}

void PenGoto(const Pen& p, int x, int y) {
  bool local = p.side != PenSide::kCallerOnly;
  if (p.side == PenSide::kLocalOnly || !gDoor.Remote) {
    if (local) PcGotoXY(x, y);
    return;
  }
  if (gDoor.Ansi) {
    if (local) PcGotoXY(x, y);
    PenWrite(kCallerPen, std::string(1, kEsc) + "[" + IntToStr(y) + ";" + IntToStr(x) + "H");
    return;
  }
  // No ANSI: imitate the move with line feeds, spaces and backspaces.
  for (int row = PcWhereY(); row < y; ++row) PenChar(p, 10);
  int col = PcWhereX();
  for (; col < x; ++col) PenChar(p, ' ');
  for (; col > x; --col) PenChar(p, 8);
}

void PenClearEol(const Pen& p) {
  if (p.side != PenSide::kCallerOnly) PcClrEol();
  if (p.side != PenSide::kLocalOnly && gDoor.Ansi) PenWrite(kCallerPen, kClearEol);
}

void PenClearScreen(const Pen& p) {
  if (p.side != PenSide::kCallerOnly) PcClrScr();
  if (p.side != PenSide::kLocalOnly) PenWrite(kCallerPen, kClearScreen);
}

int WhereX() { return PcWhereX(); }
int WhereY() { return PcWhereY(); }

void WaitSeconds(int n) {
  FlushOutput();
  if (n <= 0) return;
  int64_t end = MonotonicMs() + static_cast<int64_t>(n * kTicksPerSecond * kMsPerTick + 0.5);
  for (int64_t now = MonotonicMs(); now < end; now = MonotonicMs()) {
    // A hang-up (a signal, or the link closing) ends the call now rather
    // than after the wait; the door's own hang-up (DTR dropped) waits on.
    if (gLinkHangupSignal || (!LinkDropped() && LinkPeerGone())) {
      CarrierCheckNext();
      CheckCarrier();
    }
    LinkPause(static_cast<int>(std::min<int64_t>(end - now, kSleepSliceMs)));
  }
  ForgetQuietKeyChecks();
}

void DelayMs(int ms) {
  FlushOutput();
  if (ms > 0) SleepMs(ms);
  ForgetQuietKeyChecks();
}

std::string IntToStr(long v) { return std::to_string(v); }

std::string Replicate(char c, int n) { return n > 0 ? std::string(static_cast<size_t>(n), c) : std::string(); }

std::string AddBackslash(std::string_view s) {
  std::string r(s);
  if (r.empty() || r.back() != '/') r += '/';
  return r;
}
