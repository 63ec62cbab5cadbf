// Two families of caller terminals, modelled cell by cell, to check that a
// screen the door sends shows the same picture on both:
// - the VT100 family (xterm, tmux, PuTTY, the Linux console): ESC[2J clears
//   without moving the cursor; a character in the last column leaves the
//   cursor there and the wrap happens only when the next character comes;
// - the DOS ANSI driver and the BBS terminals (SyncTERM, NetRunner): ESC[2J
//   clears and homes; a character in the last column wraps at once.
// Input is the door's CP437 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TermFamily { kVt100Family, kAnsiBbsFamily };

struct TermCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;   // PC form: background * 16 + foreground (bold = bright)
  bool operator==(const TermCell&) const = default;
};

struct TermModel {
  TermFamily family = kVt100Family;
  int cols = 80, rows = 25;
  std::vector<TermCell> cells;  // rows x cols
  int x = 0, y = 0;             // 0-based cursor
  bool wrapPending = false;     // VT100 family: the last column was just written
  int savedX = 0, savedY = 0;
  int fg = 7, bg = 0;
  bool bold = false;
  int esc = 0;                  // 0 text, 1 after ESC, 2 in CSI
  std::string params;
};

TermModel MakeTermModel(TermFamily family, int cols = 80, int rows = 25);
void TermModelFeed(TermModel& t, std::string_view bytes);
const TermCell& TermModelCell(const TermModel& t, int row, int col);  // 1-based
// Row `row` (1-based) as text, the first `width` columns, CP437 bytes as they are.
std::string TermModelRow(const TermModel& t, int row, int width = 80);
// The top-left 80x25 picture: text rows, and a second block with the attributes.
std::string TermModelPicture(const TermModel& t);

// A caller's screen followed in both families at once, for tests that feed
// it piece by piece as the door sends.
struct CallerScreens {
  TermModel vt100 = MakeTermModel(kVt100Family);
  TermModel bbs = MakeTermModel(kAnsiBbsFamily);
};
void CallerScreensFeed(CallerScreens& s, std::string_view bytes);
// Row `row` (1-based, 80 columns) as both families show it; when they differ,
// both rows, labelled, so the comparison fails and shows why.
std::string CallerScreensRow(const CallerScreens& s, int row);

// Feeds `bytes` to both families (80x25) and returns "" when they show the
// same picture, else both pictures for the failure message.
std::string CompareFamilies(std::string_view bytes);

// The same bytes through pyte (Debian's VT100 emulator, run by
// /usr/bin/python3), decoded as CP437: its rows as UTF-8 text, trailing
// blanks removed. Empty when pyte could not run.
std::vector<std::string> PyteRows(std::string_view bytes, int cols = 80, int rows = 25);
// A model row in the same form (CP437 as UTF-8, trailing blanks removed).
std::string TermModelRowUtf8(const TermModel& t, int row);
