// Paints the PC screen onto a terminal: CP437 as UTF-8 (or raw bytes), the
// attribute as SGR, only cells that changed since the last paint, then the
// cursor's position, shape and visibility.
//
// Colours: foreground 0-7 as SGR 30-37, 8-15 as 90-97 (no bold, which some
// terminals draw as a heavier font); background 40-47; attribute bit 7 as
// SGR 5. Cursor: normal is a blinking underline (DECSCUSR 3), insert a
// blinking block (DECSCUSR 1), hidden is DECTCEM off. The Linux console knows
// no DECSCUSR; there its own ESC [ ? n c gives underline (2) and half block (4).
// With the symbol glyphs loaded, 02h draws as the copyright sign and the pair
// 91h 92h as the trademark sign followed by a blank.
#include "platform/renderer.h"

#include <algorithm>

#include "platform/charset.h"

namespace {

// Unicode code points of the lower half of code page 437 (00h draws as a
// blank); the upper half is the link's table.
constexpr char32_t kCp437Low[128] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2302,
};

// What a terminal without UTF-8 shows for the control codes, which it cannot draw.
constexpr char kAsciiControls[33] = " @@****.#o#*****><|!PS_|^v><L-^v";

// ASCII look-alikes of the CP437 letters at 80h-9Fh. On an 8-bit terminal
// those bytes are the C1 controls (9Bh CSI, 9Dh OSC, ...), so they never go
// out raw; A0h-FFh are graphic in every 8-bit character set and go as they are.
constexpr char kC1StandIns[33] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";
constexpr char32_t kCopyright = 0x00A9, kTrademark = 0x2122;
constexpr uint8_t kGlyphCopyright = 0x02, kGlyphTmLeft = 0x91, kGlyphTmRight = 0x92;
constexpr uint8_t kPcToAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kMaxSkipByWrite = 4;  // up to this many unchanged cells are rewritten instead of a cursor move

const char* ShapeSequence(CursorShape s, bool linuxConsole) {
  if (linuxConsole) return s == kCursorInsert ? "\x1b[?4c" : "\x1b[?2c";
  return s == kCursorInsert ? "\x1b[1 q" : "\x1b[3 q";
}

void AppendGlyph(std::string& out, uint8_t ch, bool utf8, bool glyphsLoaded) {
  if (!utf8) {
    if (ch < 0x20) ch = static_cast<uint8_t>(kAsciiControls[ch]);
    if (ch == 0x7F) ch = '^';
    if (ch >= 0x80 && ch < 0xA0) ch = static_cast<uint8_t>(kC1StandIns[ch - 0x80]);
    out.push_back(static_cast<char>(ch));
    return;
  }
  if (glyphsLoaded) {
    if (ch == kGlyphCopyright) return AppendUtf8(out, kCopyright);
    if (ch == kGlyphTmLeft) return AppendUtf8(out, kTrademark);
    if (ch == kGlyphTmRight) return AppendUtf8(out, ' ');
  }
  AppendUtf8(out, ch < 0x80 ? kCp437Low[ch] : Cp437HighToUnicode(ch));
}

bool SameCell(const PcCell& a, const PcCell& b) { return a.ch == b.ch && a.attr == b.attr; }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// Brings the terminal's colours to attribute `a`, reusing what is already set.
void SetAttr(Renderer& r, uint8_t a) {
  if (r.sgr == a) return;
  int fg = a & 0x0F, bg = (a >> 4) & 0x07;
  bool blink = a & 0x80;
  int fgCode = fg < 8 ? 30 + kPcToAnsiColour[fg] : 90 + kPcToAnsiColour[fg - 8];
  int bgCode = 40 + kPcToAnsiColour[bg];
  std::string& out = r.out;
  out += "\x1b[";
  if (r.sgr < 0) {
    out += "0;";
    AppendNumber(out, fgCode);
    out += ';';
    AppendNumber(out, bgCode);
    if (blink) out += ";5";
  } else {
    bool sep = false;
    auto param = [&](int n) {
      if (sep) out += ';';
      AppendNumber(out, n);
      sep = true;
    };
    if (((r.sgr & 0x80) != 0) != blink) param(blink ? 5 : 25);
    if ((r.sgr & 0x0F) != fg) param(fgCode);
    if (((r.sgr >> 4) & 0x07) != bg) param(bgCode);
  }
  out += 'm';
  r.sgr = a;
}

// True when the shown cells from column x0 to x1-1 of row y can simply be
// written again in the current colours, one byte each.
bool CanRewrite(const Renderer& r, int x0, int x1, int y) {
  if (x1 - x0 > kMaxSkipByWrite) return false;
  for (int x = x0; x < x1; ++x) {
    const PcCell& c = r.shown[y - 1][x - 1];
    if (c.attr != r.sgr || c.ch < 0x20 || c.ch > 0x7E) return false;
  }
  return true;
}

// Moves the terminal cursor to (x, y), 1-based, by the cheapest means.
void MoveTo(Renderer& r, int x, int y) {
  if (r.shownX == x && r.shownY == y) return;
  std::string& out = r.out;
  if (r.shownY == y && r.shownX > 0 && x > r.shownX) {
    if (CanRewrite(r, r.shownX, x, y)) {
      for (int cx = r.shownX; cx < x; ++cx) out.push_back(static_cast<char>(r.shown[y - 1][cx - 1].ch));
    } else {
      out += "\x1b[";
      if (x - r.shownX > 1) AppendNumber(out, x - r.shownX);
      out += 'C';
    }
  } else {
    out += "\x1b[";
    if (y > 1 || x > 1) AppendNumber(out, y);
    if (x > 1) {
      out += ';';
      AppendNumber(out, x);
    }
    out += 'H';
  }
  r.shownX = x;
  r.shownY = y;
}

// Cursor visibility and shape, when they differ from what the terminal shows.
void UpdateCursorShape(Renderer& r, bool full) {
  CursorShape want = gScreen.cursor;
  if (!full && want == r.shownCursor) return;
  if (want == kCursorHidden) {
    r.out += "\x1b[?25l";
  } else {
    if (full || r.shownCursor == kCursorHidden) r.out += "\x1b[?25h";
    r.out += ShapeSequence(want, r.linuxConsole);
  }
  r.shownCursor = want;
}

}  // namespace

std::string Cp437Glyph(uint8_t ch, bool utf8, bool glyphsLoaded) {
  std::string s;
  AppendGlyph(s, ch, utf8, glyphsLoaded);
  return s;
}

std::string RenderDiff(Renderer& r) {
  r.out.clear();
  if (r.valid && r.shownGeneration == gScreen.generation) return r.out;
  bool full = !r.valid;
  int cols = std::clamp(r.cols, 1, kScreenCols), rows = std::clamp(r.rows, 1, kScreenRows);
  if (full) {
    r.out += "\x1b[0m\x1b[H\x1b[2J";
    r.sgr = -1;
    r.shownX = 1;
    r.shownY = 1;
  }
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1; x <= cols; ++x) {
      const PcCell& c = gScreen.cells[y - 1][x - 1];
      PcCell& s = r.shown[y - 1][x - 1];
      if (!full && SameCell(c, s)) continue;
      MoveTo(r, x, y);
      SetAttr(r, c.attr);
      AppendGlyph(r.out, c.ch, r.utf8, r.glyphsLoaded);
      s = c;
      // After the last column the terminal's cursor position is not certain.
      r.shownX = x < cols ? x + 1 : 0;
    }
  }
  if (gScreen.cursor != kCursorHidden && gScreen.curX <= cols && gScreen.curY <= rows)
    MoveTo(r, gScreen.curX, gScreen.curY);
  UpdateCursorShape(r, full);
  r.valid = true;
  r.shownGeneration = gScreen.generation;
  return r.out;
}
