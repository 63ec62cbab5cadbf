// The renderer: PC screen cells onto a terminal as UTF-8 (or CP437) and SGR,
// only what changed, checked byte for byte and through a small emulator.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "platform/pcscreen.h"
#include "platform/renderer.h"

namespace {

// A terminal that understands exactly what the renderer may send.
struct MiniTerm {
  // Colour -1 matches no screen attribute, so a cell that was erased but never painted fails
  // ExpectShows even when it is a blank.
  struct Cell {
    std::string glyph = " ";
    int fg = -1, bg = -1;
    bool blink = false;
  };
  Cell cells[kScreenRows][kScreenCols];
  int x = 1, y = 1;      // 0: position not known (after the last column)
  int fg = -1, bg = -1;  // -1: terminal default
  bool blink = false;
  bool cursorVisible = true;
  int shape = 0;
  bool utf8 = true;
  // Complaints collect here, and ExpectShows requires that there are none.
  std::string error;

  // Bright foregrounds land on 8 to 15: 93 becomes 11. Codes outside this list, such as bold or
  // bright backgrounds, count as errors.
  void Sgr(const std::vector<int>& ps) {
    for (int p : ps) {
      if (p == 0) fg = bg = -1, blink = false;
      else if (p == 5) blink = true;
      else if (p == 25) blink = false;
      else if (p >= 30 && p <= 37) fg = p - 30;
      else if (p >= 90 && p <= 97) fg = p - 90 + 8;
      else if (p >= 40 && p <= 47) bg = p - 40;
      else error += "bad SGR " + std::to_string(p) + "; ";
    }
  }
  void Csi(const std::string& params, char final) {
    std::vector<int> ps;
    bool priv = !params.empty() && params[0] == '?';
    std::string body = priv ? params.substr(1) : params;
    int n = 0;
    bool any = false;
    for (char c : body) {
      if (c == ';') ps.push_back(n), n = 0, any = false;
      else if (c >= '0' && c <= '9') n = n * 10 + (c - '0'), any = true;
      else if (c != ' ') error += "bad param; ";
    }
    // Pushes the last number, which has no semicolon after it. "5;10" gives {5, 10}; a bare "H"
    // leaves the list empty, so the defaults apply.
    if (any || !ps.empty()) ps.push_back(n);
    // A missing or zero parameter takes the default, as terminals do.
    auto p = [&](size_t i, int def) { return i < ps.size() && ps[i] ? ps[i] : def; };
    if (priv) {
      // Mode 25 is tracked; mode 7 is accepted without effect; other private modes are errors.
      if (body == "25" && final == 'l') cursorVisible = false;
      else if (body == "25" && final == 'h') cursorVisible = true;
      else if (body != "7") error += "bad private; ";
    } else if (final == 'H') {
      // Missing parts default to 1, so "6H" means row 6, column 1.
      y = p(0, 1), x = p(1, 1);
    } else if (final == 'C') {
      // A relative move is meaningless after a write in the last column, because terminals differ
      // on where the cursor then is.
      if (x == 0) error += "CUF from unknown position; ";
      x += p(0, 1);
    } else if (final == 'J' && p(0, 0) == 2) {
      // Erasing resets cells but leaves the cursor where it was, so the renderer has to home it
      // separately.
      for (auto& row : cells)
        for (auto& c : row) c = Cell{};
    } else if (final == 'm') {
      Sgr(ps.empty() ? std::vector<int>{0} : ps);
    } else if (final == 'q' && !params.empty() && params.back() == ' ') {
      // The space before the q belongs to the sequence; the number parser above skips it.
      shape = p(0, 0);
    } else {
      error += std::string("bad final ") + final + "; ";
    }
  }
  void Feed(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      unsigned char c = s[i];
      if (c == 0x1b) {
        if (i + 1 >= s.size() || s[i + 1] != '[') { error += "bad ESC; "; return; }
        size_t j = i + 2;
        while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7E)) ++j;
        if (j >= s.size()) { error += "cut CSI; "; return; }
        Csi(s.substr(i + 2, j - i - 2), s[j]);
        i = j + 1;
        continue;
      }
      if (c < 0x20) { error += "control byte; "; return; }
      // The lead byte gives the length of a UTF-8 glyph. Without UTF-8 each byte fills one cell.
      size_t len = !utf8 || c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (x < 1 || y < 1 || x > kScreenCols || y > kScreenRows) { error += "write at unknown position; "; return; }
      cells[y - 1][x - 1] = Cell{s.substr(i, len), fg, bg, blink};
      // Column 80 leads to 0, not to the next row, so the renderer must send an absolute position
      // before its next glyph.
      x = x < kScreenCols ? x + 1 : 0;
      i += len;
    }
  }
};

// PC colours have blue in bit 0 and red in bit 2, ANSI the reverse, so the table swaps those bits:
// cyan 3 becomes 6, and green 2 stays 2.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The emulated terminal shows exactly gScreen.
void ExpectShows(const MiniTerm& t, const Renderer& r) {
  // Checked first, since a stream that was misread makes the cell comparisons below meaningless.
  ASSERT_EQ(t.error, "");
  for (int y = 1; y <= kScreenRows; ++y)
    for (int x = 1; x <= kScreenCols; ++x) {
      PcCell c = gScreen.cells[y - 1][x - 1];
      const MiniTerm::Cell& m = t.cells[y - 1][x - 1];
      int fg = c.attr & 15;
      ASSERT_EQ(m.glyph, Cp437Glyph(c.ch, r.utf8, r.glyphsLoaded)) << x << "," << y;
      // Light red 12 becomes 8 + kAnsi[4] = 9, the value Sgr stores for code 91.
      ASSERT_EQ(m.fg, fg < 8 ? kAnsi[fg] : 8 + kAnsi[fg - 8]) << x << "," << y;
      // The background has three bits; the top bit of the attribute is blink.
      ASSERT_EQ(m.bg, kAnsi[(c.attr >> 4) & 7]) << x << "," << y;
      ASSERT_EQ(m.blink, (c.attr & 0x80) != 0) << x << "," << y;
    }
  ASSERT_EQ(t.cursorVisible, gScreen.cursor != kCursorHidden);
  if (gScreen.cursor != kCursorHidden) {
    ASSERT_EQ(t.x, gScreen.curX);
    ASSERT_EQ(t.y, gScreen.curY);
    ASSERT_EQ(t.shape, gScreen.cursor == kCursorInsert ? 1 : 3);
  }
}

// Each test gets a new renderer that has drawn nothing yet, but gScreen is global and must be
// reset.
struct RendererTest : ::testing::Test {
  Renderer r;
  void SetUp() override {
    PcReset();
    r.utf8 = true;
  }
};

TEST_F(RendererTest, FullRepaintThenOnlyChangedCellsThenNothing) {
  std::string full = RenderDiff(r);
  EXPECT_EQ(full.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  // The screen has 80 x 25 = 2000 cells of at least one byte each, plus the sequences.
  EXPECT_GT(full.size(), 2000u);
  EXPECT_EQ(RenderDiff(r), "");
  PcTextAttr(0x4E);  // changes the generation, not the picture
  PcGotoXY(1, 1);
  EXPECT_EQ(RenderDiff(r), "");
  PcPutCell(10, 5, 'X', 0x1E);
  // Attribute 0x1E is yellow on blue, hence 93;44. The closing move returns the cursor to its
  // place at 1,1.
  EXPECT_EQ(RenderDiff(r), "\x1b[5;10H\x1b[93;44mX\x1b[H");
  EXPECT_EQ(r.out, "\x1b[5;10H\x1b[93;44mX\x1b[H");
  EXPECT_EQ(RenderDiff(r), "");
  PcPutCell(11, 5, 'Y', 0x1E);  // colours reused; column 1 in the short form
  PcPutCell(1, 6, 'Z', 0x1E);
  EXPECT_EQ(RenderDiff(r), "\x1b[5;11HY\x1b[6HZ\x1b[H");
  // Clearing valid makes the renderer forget what the terminal shows and repaint it all.
  r.valid = false;
  EXPECT_GT(RenderDiff(r).size(), 2000u);
}

TEST_F(RendererTest, AttributesAsSgr) {
  RenderDiff(r);
  // The order matters: each expected sequence names only what differs from the case before. 0x78
  // follows 0x71 with the same grey background, so just the foreground 90 is sent.
  const struct {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x8C, "\x1b[5;91m"},   // blinking light red
      {0x07, "\x1b[25;37m"},
      {0x71, "\x1b[34;47m"},  // blue on light grey
      {0x78, "\x1b[90m"},     // dark grey
      {0x0F, "\x1b[97;40m"},
      {0x1E, "\x1b[93;44m"},
      {0x62, "\x1b[32;43m"},  // green on brown
  };
  for (const auto& c : cases) {
    PcPutCell(2, 2, 'a', c.attr);
    std::string want = std::string("\x1b[2;2H") + c.sgr + "a\x1b[H";
    EXPECT_EQ(RenderDiff(r), want) << int(c.attr);
  }
}

TEST_F(RendererTest, Cp437AsUtf8) {
  EXPECT_EQ(Cp437Glyph(0xC9, true, false), "\u2554");
  EXPECT_EQ(Cp437Glyph(0xFE, true, false), "\u25A0");
  EXPECT_EQ(Cp437Glyph(0xB0, true, false), "\u2591");
  EXPECT_EQ(Cp437Glyph(0x10, true, false), "\u25BA");
  EXPECT_EQ(Cp437Glyph(0x01, true, false), "\u263A");
  EXPECT_EQ(Cp437Glyph(0x9C, true, false), "\u00A3");
  EXPECT_EQ(Cp437Glyph(0xE1, true, false), "\u00DF");
  EXPECT_EQ(Cp437Glyph(0x7F, true, false), "\u2302");
  EXPECT_EQ(Cp437Glyph('A', true, false), "A");
  EXPECT_EQ(Cp437Glyph(0x00, true, false), " ");
  EXPECT_EQ(Cp437Glyph(0x02, true, false), "\u263B");
  EXPECT_EQ(Cp437Glyph(0x91, true, false), "\u00E6");
  // Every code has its own glyph.
  std::set<std::string> seen;
  // Starts at 1 because code 0 is drawn as a space and would collide with 0x20.
  for (int c = 1; c < 256; ++c) EXPECT_TRUE(seen.insert(Cp437Glyph(c, true, false)).second) << c;
}

TEST_F(RendererTest, LoadedGlyphsDrawCopyrightAndTrademark) {
  EXPECT_EQ(Cp437Glyph(0x02, true, true), "\u00A9");
  EXPECT_EQ(Cp437Glyph(0x91, true, true), "\u2122");
  EXPECT_EQ(Cp437Glyph(0x92, true, true), " ");
  EXPECT_EQ(Cp437Glyph(0x91, false, true), "a");  // no UTF-8: no symbols, and no raw C1 byte
}

TEST_F(RendererTest, RawCp437WithoutUtf8) {
  r.utf8 = false;
  PcPutCell(1, 1, 0xC9, 7);
  // 0x1B is a left arrow on the PC screen but would start an escape sequence in the stream, so '<'
  // stands in for it, as '>' does for 0x10.
  PcPutCell(2, 1, 0x1B, 7);
  PcPutCell(3, 1, 0x10, 7);
  std::string full = RenderDiff(r);
  EXPECT_NE(full.find("\xC9<>"), std::string::npos);
  EXPECT_EQ(Cp437Glyph(0xFE, false, false), "\xFE");
  for (int c = 0; c < 256; ++c) {
    std::string g = Cp437Glyph(c, false, false);
    // One byte per cell keeps the terminal's column in step with the renderer's.
    ASSERT_EQ(g.size(), 1u);
    uint8_t b = static_cast<uint8_t>(g[0]);
    EXPECT_TRUE(b >= 0x20 && b != 0x7F && (b < 0x80 || b >= 0xA0)) << c;  // never a C0, DEL or C1 control
  }
  // The C1 controls a caller may type reach an 8-bit terminal as letters.
  for (auto [c, shown] : {std::pair{0x9B, "c"}, {0x9D, "Y"}, {0x9C, "L"}, {0x80, "C"}, {0x9F, "f"}, {0xA0, "\xA0"}})
    EXPECT_EQ(Cp437Glyph(c, false, false), shown) << c;
}

TEST_F(RendererTest, CursorShapeAndVisibility) {
  std::string full = RenderDiff(r);
  EXPECT_NE(full.find("\x1b[?25h\x1b[3 q"), std::string::npos);
  PcSetCursorShape(kCursorHidden);
  EXPECT_EQ(RenderDiff(r), "\x1b[?25l");
  PcGotoXY(5, 5);  // a hidden cursor is not moved
  EXPECT_EQ(RenderDiff(r), "");
  PcSetCursorShape(kCursorInsert);
  // The move held back while the cursor was hidden is made now, before it is shown.
  EXPECT_EQ(RenderDiff(r), "\x1b[5;5H\x1b[?25h\x1b[1 q");
  PcSetCursorShape(kCursorNormal);
  EXPECT_EQ(RenderDiff(r), "\x1b[3 q");
  PcGotoXY(7, 5);
  EXPECT_EQ(RenderDiff(r), "  ");  // two unchanged blanks are shorter than a cursor move
  PcGotoXY(20, 5);
  // From column 7 to 20 is 13 steps; here the five-byte relative move beats 13 blanks.
  EXPECT_EQ(RenderDiff(r), "\x1b[13C");
  PcSetCursorShape(kCursorHidden);
  // A full repaint must state the hidden cursor again rather than assume the terminal still hides
  // it.
  r.valid = false;
  full = RenderDiff(r);
  EXPECT_NE(full.find("\x1b[?25l"), std::string::npos);
  EXPECT_EQ(full.find("\x1b[?25h"), std::string::npos);
}

// The Linux console sets its cursor shape with other sequences. MiniTerm does not know them, so
// only the bytes are compared.
TEST_F(RendererTest, LinuxConsoleCursorShapes) {
  r.linuxConsole = true;
  EXPECT_NE(RenderDiff(r).find("\x1b[?25h\x1b[?2c"), std::string::npos);
  PcSetCursorShape(kCursorInsert);
  EXPECT_EQ(RenderDiff(r), "\x1b[?4c");
}

TEST_F(RendererTest, MovingAMenuBarIsCheap) {
  // A pop-up list of ten items; the bar moves from item 3 to item 4.
  auto item = [](int i, uint8_t attr) {
    char text[32];
    snprintf(text, sizeof text, " Menu entry number %-2d      ", i);
    for (int k = 0; text[k]; ++k) PcPutCell(20 + k, 5 + i, static_cast<uint8_t>(text[k]), attr);
  };
  for (int i = 1; i <= 10; ++i) item(i, i == 3 ? 0x70 : 0x1F);
  // Hidden, so no closing cursor move counts towards the size.
  PcSetCursorShape(kCursorHidden);
  RenderDiff(r);
  item(3, 0x1F);
  item(4, 0x70);
  std::string bytes = RenderDiff(r);
  // Two bars of 27 cells change colour, 54 in all. A colour sequence for each cell would exceed
  // 200 bytes, so runs must share one.
  EXPECT_LT(bytes.size(), 200u) << testing::PrintToString(bytes);
}

TEST_F(RendererTest, SmallerTerminalShowsTheTopLeft) {
  r.cols = 40;
  r.rows = 10;
  std::string full = RenderDiff(r);
  // 400 visible cells plus 200 bytes for sequences, far below a full 2000-cell repaint.
  EXPECT_LT(full.size(), 40u * 10u + 200u);
  // Column 50 and then row 15 lie outside the 40 x 10 terminal, so neither change may send
  // anything.
  PcPutCell(50, 5, 'X', 7);
  PcPutCell(5, 15, 'X', 7);
  EXPECT_EQ(RenderDiff(r), "");
}

TEST_F(RendererTest, EmulatedTerminalAlwaysMatchesTheScreen) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "utf8" : "cp437");
    PcReset();
    Renderer rr;
    rr.utf8 = utf8;
    rr.glyphsLoaded = utf8;
    // Emulator and renderer start together and keep their state across rounds, so a cell the diff
    // forgets shows up as stale.
    MiniTerm term;
    term.utf8 = utf8;
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(42);
    for (int round = 0; round < 300; ++round) {
      int op = rng() % 6;
      if (op == 0) {
        for (int k = 0, n = rng() % 30; k < n; ++k)
          PcPutCell(1 + rng() % kScreenCols, 1 + rng() % kScreenRows, rng() % 256, rng() % 256);
      } else if (op == 1) {
        PcTextAttr(rng() % 256);
        // Codes 32 to 255 leave out the control characters, which would act instead of drawing.
        for (int k = 0, n = rng() % 200; k < n; ++k) PcWriteChar(32 + rng() % 224);
      } else if (op == 2) {
        // Left 1-40 with right 41-80, and top 1-12 with bottom 13-25, give a valid window every
        // time. The cursor target below may still fall outside it and is then ignored.
        PcWindow(1 + rng() % 40, 1 + rng() % 12, 41 + rng() % 40, 13 + rng() % 13);
        PcGotoXY(1 + rng() % 10, 1 + rng() % 10);
      } else if (op == 3) {
        if (rng() % 2) PcInsLine(); else PcDelLine();
      } else if (op == 4) {
        PcSetCursorShape(static_cast<CursorShape>(rng() % 3));
        PcGotoXY(1 + rng() % 40, 1 + rng() % 12);
      } else {
        PcClrEol();
      }
      term.Feed(RenderDiff(rr));
      ExpectShows(term, rr);
      // A failed ASSERT only leaves ExpectShows, so the loop has to stop itself.
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
