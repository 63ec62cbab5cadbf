// Console output to both sides: the caller's terminal over the link and the
// local PC screen, with the ANSI colour sequences kept in step.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

void WriteChar(uint8_t c);
void WriteStr(std::string_view s);
void WriteLine(std::string_view s);
void WriteAnsi(std::string_view s);
// Bytes to the caller only, as they are (on a caller whose width is not 80,
// full rows are ended explicitly); the carrier check is the caller's.
void SendToCaller(std::string_view s);
void SetForeground(uint8_t fg);
void SetBackground(uint8_t bg);
void SetColor(uint8_t fg, uint8_t bg);
std::string ColorCode(uint8_t fg, uint8_t bg);   // empty for fg >= 16 or bg >= 8
void ClearScreen();
void ClearEol();
void GotoXY(int x, int y);
int WhereX();
int WhereY();

// Where a piece of output goes: both sides (as the calls above send it), the
// caller only, or the local screen only. A pen names one target for the
// output drawn with it and changes nothing else, so the output after it goes
// where it went before.
enum class PenSide : uint8_t { kBoth, kCallerOnly, kLocalOnly };
struct Pen {
  PenSide side = PenSide::kBoth;
};
void PenWrite(const Pen& p, std::string_view s);
// Local only: the screen's attribute set outright; otherwise as SetColor,
// the caller only without the local half.
void PenColor(const Pen& p, uint8_t fg, uint8_t bg);
void PenGoto(const Pen& p, int x, int y);
void PenClearEol(const Pen& p);
void PenClearScreen(const Pen& p);

void WaitSeconds(int n);                          // n x 18 ticks on the monotonic clock
void DelayMs(int ms);                             // the console's millisecond delay (flushes first)
void FlushOutput();                               // link buffer to the caller, screen to the sysop

// Text helpers.
std::string IntToStr(long v);
std::string Replicate(char c, int n);
std::string AddBackslash(std::string_view s);     // appends "/" unless already there
