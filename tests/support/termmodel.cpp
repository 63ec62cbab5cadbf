// Cell models of the two caller-terminal families.
#include "support/termmodel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/renderer.h"
#include "platform/terminal.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

constexpr uint8_t kEsc = 27;

// PC colour numbers of the ANSI colours 0-7.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Takes 0-based coordinates, row first, unlike the public TermModelCell, which is 1-based. Neither
// checks the range.
TermCell& At(TermModel& t, int y, int x) { return t.cells[static_cast<size_t>(y * t.cols + x)]; }

// Bold is added as 8 to the foreground. ESC[1;33;44m gives fg 6, bold and bg 1, so 1 * 16 + 6 + 8
// = 0x1E.
uint8_t Attr(const TermModel& t) { return static_cast<uint8_t>(t.bg * 16 + t.fg + (t.bold ? 8 : 0)); }

// An erased cell takes the current background but the plain foreground 7, whatever colour or bold
// is set.
TermCell Blank(const TermModel& t) { return TermCell{' ', static_cast<uint8_t>(t.bg * 16 + 7)}; }

void ScrollUp(TermModel& t) {
  std::copy(t.cells.begin() + t.cols, t.cells.end(), t.cells.begin());
  std::fill(t.cells.end() - t.cols, t.cells.end(), Blank(t));
}

void LineFeed(TermModel& t) {
  if (t.y == t.rows - 1)
    ScrollUp(t);
  else
    ++t.y;
}

// In the last column the families part: VT100 keeps x there and sets wrapPending, which the next
// call settles first, while ANSI-BBS moves on at once. Writing the bottom right cell therefore
// scrolls the ANSI-BBS screen immediately.
void Print(TermModel& t, uint8_t ch) {
  if (t.wrapPending) {
    t.wrapPending = false;
    t.x = 0;
    LineFeed(t);
  }
  At(t, t.y, t.x) = TermCell{ch, Attr(t)};
  if (t.x < t.cols - 1) {
    ++t.x;
  } else if (t.family == kVt100Family) {
    t.wrapPending = true;
  } else {
    t.x = 0;
    LineFeed(t);
  }
}

// Field `n` counts from 0. For "12;40" and n = 1 the search stops after the ";" and atoi reads 40.
// A missing or empty field gives `def`, but a written 0 comes back as 0, so callers raise it to 1
// where that matters.
int Param(const std::string& params, int n, int def) {
  size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = params.find(';', pos);
    if (pos == std::string::npos) return def;
    ++pos;
  }
  if (pos >= params.size() || params[pos] == ';') return def;
  int v = std::atoi(params.c_str() + pos);
  return v;
}

// Applies the fields from left to right, so "0;1;33" resets first and then sets bold and yellow.
// atoi stops at the next ";" and reads an empty field as 0, which is a reset. Codes not listed
// change nothing.
void Sgr(TermModel& t) {
  std::string p = t.params.empty() ? "0" : t.params;
  size_t pos = 0;
  for (;;) {
    int v = std::atoi(p.c_str() + pos);
    if (v == 0) {
      t.fg = 7;
      t.bg = 0;
      t.bold = false;
    } else if (v == 1) {
      t.bold = true;
    } else if (v == 22) {
      t.bold = false;
    } else if (v >= 30 && v <= 37) {
      t.fg = kAnsiToPc[v - 30];
    } else if (v == 39) {
      t.fg = 7;
    } else if (v >= 40 && v <= 47) {
      t.bg = kAnsiToPc[v - 40];
    } else if (v == 49) {
      t.bg = 0;
    }
    pos = p.find(';', pos);
    if (pos == std::string::npos) break;
    ++pos;
  }
}

// The range runs through the row-major index, so rows between the first and the last are cleared
// over their full width.
void Erase(TermModel& t, int fromY, int fromX, int toY, int toX) {  // inclusive, row-major
  for (int i = fromY * t.cols + fromX; i <= toY * t.cols + toX; ++i) t.cells[static_cast<size_t>(i)] = Blank(t);
}

void Csi(TermModel& t, uint8_t f) {
  // n1 keeps 0 apart for K and J, where it selects the erase mode. Cursor movements use n, where 0
  // or nothing means one step.
  int n1 = Param(t.params, 0, 0);
  int n = std::max(n1, 1);
  switch (f) {
    case 'H': case 'f':
      // Positions arrive 1-based and are clamped to the screen: "5;90" on 80 columns becomes y 4,
      // x 79.
      t.y = std::clamp(std::max(Param(t.params, 0, 1), 1) - 1, 0, t.rows - 1);
      t.x = std::clamp(std::max(Param(t.params, 1, 1), 1) - 1, 0, t.cols - 1);
      break;
    case 'A': t.y = std::max(t.y - n, 0); break;
    case 'B': t.y = std::min(t.y + n, t.rows - 1); break;
    case 'C': t.x = std::min(t.x + n, t.cols - 1); break;
    case 'D': t.x = std::max(t.x - n, 0); break;
    case 'G': t.x = std::clamp(n - 1, 0, t.cols - 1); break;
    case 'd': t.y = std::clamp(n - 1, 0, t.rows - 1); break;
    case 's': t.savedX = t.x; t.savedY = t.y; break;
    case 'u': t.x = t.savedX; t.y = t.savedY; break;
    case 'm': Sgr(t); return;   // colours keep a pending wrap
    case 'K':
      if (n1 == 0) Erase(t, t.y, t.x, t.y, t.cols - 1);
      else if (n1 == 1) Erase(t, t.y, 0, t.y, t.x);
      else Erase(t, t.y, 0, t.y, t.cols - 1);
      break;
    case 'J':
      if (n1 == 0) Erase(t, t.y, t.x, t.rows - 1, t.cols - 1);
      else if (n1 == 1) Erase(t, 0, 0, t.y, t.x);
      else {
        Erase(t, 0, 0, t.rows - 1, t.cols - 1);
        if (t.family == kAnsiBbsFamily) t.x = t.y = 0;
      }
      break;
    default: return;
  }
  // The handled sequences that reach this point cancel the pending wrap, so the next character
  // lands at the cursor instead of on a new line. Unknown ones return above and leave it pending.
  t.wrapPending = false;
}

}  // namespace

TermModel MakeTermModel(TermFamily family, int cols, int rows) {
  TermModel t;
  t.family = family;
  t.cols = cols;
  t.rows = rows;
  t.cells.assign(static_cast<size_t>(cols * rows), TermCell{});
  return t;
}

// The parser state is kept in the model, so an escape sequence may be split between two calls.
void TermModelFeed(TermModel& t, std::string_view bytes) {
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    if (t.esc == 1) {
      // Only "[" opens a sequence; another byte after ESC is swallowed and text resumes.
      t.esc = b == '[' ? 2 : 0;
      t.params.clear();
      continue;
    }
    if (t.esc == 2) {
      // Bytes from 0x40 to 0x7E end the sequence, and whatever comes before is gathered as
      // parameters.
      if (b >= 0x40 && b <= 0x7E) {
        t.esc = 0;
        Csi(t, b);
      } else {
        t.params.push_back(static_cast<char>(b));
      }
      continue;
    }
    switch (b) {
      case kEsc: t.esc = 1; break;
      case 13: t.x = 0; t.wrapPending = false; break;
      // The column stays as it is. Clearing the pending wrap keeps a line feed after a full row
      // from moving down twice.
      case 10: LineFeed(t); t.wrapPending = false; break;
      case 8:
        if (!t.wrapPending && t.x > 0) --t.x;
        else if (t.wrapPending) t.x = t.cols - 2;
        t.wrapPending = false;
        break;
      // Tab stops are 8 columns apart: x 10 goes to 16, and x 75 would go to 80 but stops at 79.
      case 9: t.x = std::min((t.x / 8 + 1) * 8, t.cols - 1); break;
      case 7: case 0: case 1: break;
      default:
        // Other control bytes are dropped, while CP437 characters from 0x80 up are printed.
        if (b < 0x20) break;
        Print(t, b);
    }
  }
}

const TermCell& TermModelCell(const TermModel& t, int row, int col) {
  return t.cells[static_cast<size_t>((row - 1) * t.cols + col - 1)];
}

std::string TermModelRow(const TermModel& t, int row, int width) {
  std::string s;
  for (int x = 1; x <= width && x <= t.cols; ++x) s.push_back(static_cast<char>(TermModelCell(t, row, x).ch));
  return s;
}

std::string TermModelPicture(const TermModel& t) {
  std::string s;
  for (int y = 1; y <= 25 && y <= t.rows; ++y) {
    char num[8];
    std::snprintf(num, sizeof num, "%2d|", y);
    s += num;
    for (int x = 1; x <= 80 && x <= t.cols; ++x) {
      uint8_t ch = TermModelCell(t, y, x).ch;
      s.push_back(ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : (ch == ' ' ? ' ' : '#'));
    }
    s += "|\n";
  }
  for (int y = 1; y <= 25 && y <= t.rows; ++y) {
    char num[8];
    std::snprintf(num, sizeof num, "%2d|", y);
    s += num;
    // Only the high half of the attribute is shown, so 0x1E prints as "1".
    for (int x = 1; x <= 80 && x <= t.cols; ++x) s.push_back("0123456789ABCDEF"[TermModelCell(t, y, x).attr >> 4]);
    s += "|\n";
  }
  return s;
}

void CallerScreensFeed(CallerScreens& s, std::string_view bytes) {
  TermModelFeed(s.vt100, bytes);
  TermModelFeed(s.bbs, bytes);
}

std::string CallerScreensRow(const CallerScreens& s, int row) {
  std::string vt = TermModelRow(s.vt100, row), bbs = TermModelRow(s.bbs, row);
  if (vt == bbs) return vt;
  return "VT100 family: [" + vt + "]\nANSI-BBS terminal: [" + bbs + "]";
}

std::string CompareFamilies(std::string_view bytes) {
  TermModel vt = MakeTermModel(kVt100Family);
  TermModel bbs = MakeTermModel(kAnsiBbsFamily);
  TermModelFeed(vt, bytes);
  TermModelFeed(bbs, bytes);
  bool same = true;
  // Cells are compared with their attributes, so a difference in foreground alone counts too,
  // though both pictures then look alike.
  for (int y = 1; y <= 25 && same; ++y)
    for (int x = 1; x <= 80; ++x)
      if (!(TermModelCell(vt, y, x) == TermModelCell(bbs, y, x))) {
        same = false;
        break;
      }
  if (same) return "";
  return "VT100 family:\n" + TermModelPicture(vt) + "ANSI-BBS terminal:\n" + TermModelPicture(bbs);
}

// Bytes and script go through files in a temporary directory that is removed on return.
std::vector<std::string> PyteRows(std::string_view bytes, int cols, int rows) {
  TempDir dir;
  if (!WriteTextFile(dir.File("screen.bin"), std::string(bytes))) return {};
  const std::string script =
      "import sys, pyte\n"
      "data = open(sys.argv[1], 'rb').read().decode('cp437')\n"
      "screen = pyte.Screen(int(sys.argv[2]), int(sys.argv[3]))\n"
      "pyte.Stream(screen).feed(data)\n"
      "for line in screen.display: print(line.rstrip())\n";
  if (!WriteTextFile(dir.File("render.py"), script)) return {};
  int rc = -1;
  std::string text = RunCapture({"/usr/bin/python3", dir.File("render.py"), dir.File("screen.bin"),
                                 std::to_string(cols), std::to_string(rows)},
                                &rc);
  if (rc != 0) return {};
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    // A last line without a newline is still taken.
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  // Pads with empty rows or cuts, so a successful run has exactly `rows` entries.
  out.resize(static_cast<size_t>(rows));
  return out;
}

std::string TermModelRowUtf8(const TermModel& t, int row) {
  std::string s;
  for (int x = 1; x <= t.cols; ++x) s += Cp437Glyph(TermModelCell(t, row, x).ch, true, false);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
