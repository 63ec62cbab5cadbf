// The local ANSI interpreter: colours with reverse video, cursor moves at the
// window edges, clears, private markers, quoted strings, split sequences.
#include "doorkit/ansi.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kitfixture.h"

namespace {
using kit::Esc;

void Feed(const std::string& s) {
  for (char c : s) AnsiChar(static_cast<uint8_t>(c));
}

// The screen and the interpreter now against `one` and `oneState`, as the
// same bytes fed one at a time left them.
::testing::AssertionResult SameAsSingleBytes(const PcScreen& one, const AnsiInterpreter& oneState) {
  if (!(one.cells == gScreen.cells)) return ::testing::AssertionFailure() << "the cells differ";
  if (one.attr != gScreen.attr) return ::testing::AssertionFailure() << "the attribute differs";
  if (one.curX != gScreen.curX || one.curY != gScreen.curY) return ::testing::AssertionFailure() << "the cursor differs";
  if (oneState.State != gAnsi.State) return ::testing::AssertionFailure() << "the state differs";
  if (oneState.Reverse != gAnsi.Reverse) return ::testing::AssertionFailure() << "reverse video differs";
  if (oneState.Count != gAnsi.Count || std::memcmp(oneState.Params, gAnsi.Params, sizeof gAnsi.Params) != 0)
    return ::testing::AssertionFailure() << "the parameters differ";
  return ::testing::AssertionSuccess();
}

// Renders `bytes` fed one at a time, then afresh in pieces of the lengths
// `piece` gives: both must leave the same. `start` sets up the screen before
// each (a window, a cursor).
template <class Piece, class Start = void (*)()>
::testing::AssertionResult PiecesRenderAsSingleBytes(const std::string& bytes, Piece piece, Start start = kit::ResetKit) {
  start();
  Feed(bytes);
  PcScreen one = gScreen;
  AnsiInterpreter oneState = gAnsi;
  start();
  for (size_t i = 0; i < bytes.size();) {
    size_t len = piece();
    AnsiWrite(std::string_view(bytes).substr(i, len));
    i += len;
  }
  return SameAsSingleBytes(one, oneState);
}

class AnsiTest : public ::testing::Test {
 protected:
  void SetUp() override { kit::ResetKit(); }
};

TEST_F(AnsiTest, Renditions) {
  struct Case {
    std::string in;
    uint8_t attr;
  } cases[] = {
      {Esc("[1;33;44m"), 0x1E},
      {Esc("[1;33;44m") + Esc("[0m"), 0x07},
      {Esc("[7m"), 0x70},
      {Esc("[7m") + Esc("[31m"), 0x40},            // red goes to the unswapped foreground
      {Esc("[7m") + Esc("[27m"), 0x07},
      {Esc("[7m") + Esc("[0m"), 0x07},
      {Esc("[5;1m"), 0x8F},
      {Esc("[5m") + Esc("[25m"), 0x07},
      {Esc("[1;31m") + Esc("[22m"), 0x04},
      {Esc("[1;37m") + Esc("[4m"), 0x09},           // blue, bright kept
      {Esc("[24m"), 0x04},
      {Esc("[42;36m"), 0x23},
      {Esc("[m"), 0x07},
      {Esc("[99m"), 0x07},
  };
  for (auto& c : cases) {
    kit::ResetKit();
    Feed(c.in);
    EXPECT_EQ(gScreen.attr, c.attr) << c.in.substr(1);
    // Whole sequences in one string: the colours worked out as the numbers come.
    kit::ResetKit();
    AnsiWrite(c.in);
    EXPECT_EQ(gScreen.attr, c.attr) << "whole " << c.in.substr(1);
  }
}

TEST_F(AnsiTest, CursorMovesAtTheEdges) {
  struct Case {
    int x, y;
    std::string in;
    int wantX, wantY;
  } cases[] = {
      {78, 5, Esc("[5C"), 80, 5},
      {10, 5, Esc("[C"), 11, 5},
      {10, 1, Esc("[2A"), 10, 25},     // above row 1: the bottom row
      {10, 25, Esc("[B"), 10, 1},      // below the bottom: row 1
      {10, 5, Esc("[3B"), 10, 8},
      {3, 5, Esc("[5D"), 1, 5},
      {1, 1, Esc("[12;40H"), 40, 12},
      {30, 20, Esc("[H"), 1, 1},
      {30, 20, Esc("[5;10f"), 10, 5},
      {30, 20, Esc("[30;10H"), 30, 20},  // outside the window: stays
      {30, 20, Esc("[s") + Esc("[1;1H") + Esc("[u"), 30, 20},
  };
  for (auto& c : cases) {
    kit::ResetKit();
    PcGotoXY(c.x, c.y);
    Feed(c.in);
    EXPECT_EQ(PcWhereX(), c.wantX) << c.in.substr(1);
    EXPECT_EQ(PcWhereY(), c.wantY) << c.in.substr(1);
  }
}

TEST_F(AnsiTest, MovesAreRelativeToTheWindow) {
  PcWindow(1, 1, 80, 24);
  PcGotoXY(1, 1);
  Feed(Esc("[A"));
  EXPECT_EQ(PcWhereY(), 24);
}

TEST_F(AnsiTest, ClearsOnlyWithTheirParameters) {
  Feed("abc");
  Feed(Esc("[J") + Esc("[1K") + Esc("[1J"));
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 3), "abc");
  PcGotoXY(2, 1);
  Feed(Esc("[K"));
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 3), "a  ");
  Feed(Esc("[2J"));
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 1), " ");
  EXPECT_EQ(PcWhereX(), 1);
}

TEST_F(AnsiTest, InsertAndDeleteLines) {
  Feed("one\r\ntwo\r\n");
  PcGotoXY(1, 1);
  Feed(Esc("[L"));   // no parameter: none
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 3), "one");
  Feed(Esc("[1L"));
  EXPECT_EQ(kit::ScreenRow(2).substr(0, 3), "one");
  Feed(Esc("[2M"));
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 3), "two");
}

TEST_F(AnsiTest, TextAndControlBytes) {
  Feed(Esc("x"));   // no bracket: x is shown
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 1), "x");
  PcGotoXY(1, 2);
  Feed("\t");
  EXPECT_EQ(PcWhereX(), 9);
  Feed("\t");
  EXPECT_EQ(PcWhereX(), 17);
  PcGotoXY(71, 2);
  Feed("\t");
  EXPECT_EQ(PcWhereX(), 71);
  PcGotoXY(70, 2);
  Feed("\t");
  EXPECT_EQ(PcWhereX(), 73);
  PcGotoXY(1, 3);
  Feed("ab\b");
  EXPECT_EQ(kit::ScreenRow(3).substr(0, 2), "a ");
  EXPECT_EQ(PcWhereX(), 2);
  PcGotoXY(1, 4);
  Feed("\b");
  EXPECT_EQ(PcWhereX(), 1);
}

TEST_F(AnsiTest, PrivateMarkersQuotesAndUnknownFinals) {
  Feed(Esc("[?7h") + "a");           // not a mode 0-3: nothing but the text
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 1), "a");
  Feed(Esc("[\"hi;there\"m") + "b");  // quoted text skipped, final m applied
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 2), "ab");
  Feed(Esc("[1;2X"));                 // unknown final: shown like text
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 3), "abX");
  Feed(Esc("[6n") + Esc("[1P") + Esc("[@") + Esc("[R"));
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 4), "abX ");
  EXPECT_EQ(gAnsi.State, 0);
}

TEST_F(AnsiTest, SequenceSplitAcrossCallsAndRestartedByEsc) {
  Feed("\x1b[1;3");
  Feed("3;44");
  Feed("m");
  EXPECT_EQ(gScreen.attr, 0x1E);
  Feed("\x1b[1;3\x1b[32m");   // ESC restarts the sequence
  EXPECT_EQ(gScreen.attr, 0x1A);
  Feed(Esc("[1;2;3;4;5;6;7;8;9;10;11;12;31m"));   // parameters past ten share the last slot
  EXPECT_EQ(gAnsi.Count, 10);
}

// Whole strings (plain runs and whole sequences in one piece) must render
// exactly as the same bytes fed one at a time, however they are cut.
TEST_F(AnsiTest, StringsRenderAsSingleBytes) {
  const std::string alphabet = "\x1b\x1b\x1b[[[;;0123456789mmHJKABCDsuLM\"'=?x \r\n\t\bab";
  uint32_t r = 7;
  auto next = [&r] { return r = r * 1103515245 + 12345, (r >> 16) & 0x7FFF; };
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += alphabet[next() % alphabet.size()];
    ASSERT_TRUE(PiecesRenderAsSingleBytes(bytes, [&] { return 1 + next() % 40; })) << round;
  }
}

// Long glyph runs (high bytes too) with the odd sequence or control byte,
// in a narrow window and on the full screen: the run-wise path must wrap and
// scroll exactly as the bytes one at a time do.
TEST_F(AnsiTest, LongGlyphRunsRenderAsSingleBytes) {
  const std::string pieces[] = {"\r", "\n", "\b", "\t", "\x1b[1;3", "1m", "\x1b[2C", "\x1b[5A", "\x1b"};
  const int windows[][4] = {{1, 1, 80, 25}, {5, 3, 30, 9}, {1, 20, 80, 25}, {70, 1, 80, 2}};
  uint32_t r = 11;
  auto next = [&r] { return r = r * 1103515245 + 12345, (r >> 16) & 0x7FFF; };
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    while (bytes.size() < 600) {
      if (next() % 24 == 0)
        bytes += pieces[next() % std::size(pieces)];
      else
        bytes += static_cast<char>(32 + next() % 224);
    }
    const int* w = windows[round % std::size(windows)];
    auto start = [w] {
      kit::ResetKit();
      PcWindow(w[0], w[1], w[2], w[3]);
    };
    start();
    Feed(bytes);
    PcScreen one = gScreen;
    start();
    for (size_t i = 0; i < bytes.size();) {
      size_t len = 1 + next() % 200;
      AnsiWrite(std::string_view(bytes).substr(i, len));
      i += len;
    }
    ASSERT_TRUE(one.cells == gScreen.cells) << round;
    ASSERT_EQ(one.curX, gScreen.curX) << round;
    ASSERT_EQ(one.curY, gScreen.curY) << round;
    ASSERT_EQ(one.attr, gScreen.attr) << round;
  }
}

// Colour art in a window, from a cursor put outside it (a saved position
// put back after the window changed): the plain-text loop writes through a
// batch only while the cursor is inside, and the sequences it hands to the
// executor (positions, clears, line inserts, saved cursors) may leave it
// anywhere. Every way must render as the bytes one at a time.
TEST_F(AnsiTest, ArtInWindowsRendersAsSingleBytes) {
  const std::string pieces[] = {"\x1b[0;31;44m", "\x1b[1;33m", "\x1b[7m", "\x1b[27m", "\x1b[3C", "\x1b[79C",
                                "\x1b[2;5H",     "\x1b[40;90H", "\x1b[K",  "\x1b[2J",  "\x1b[L",  "\x1b[M",
                                "\x1b[s",        "\x1b[u",      "\x1b[3A", "\x1b[9B",  "\r\n",    "\r",
                                "\n",            "\t",          "\b",      "\x1b[5D"};
  struct Start {
    int window[4];
    int x, y;   // the cursor, absolute
  } starts[] = {{{1, 1, 80, 25}, 1, 1}, {{5, 3, 30, 9}, 1, 1}, {{5, 3, 30, 9}, 31, 9}, {{1, 1, 80, 24}, 80, 25},
                {{70, 20, 80, 25}, 10, 10}};
  uint32_t r = 13;
  auto next = [&r] { return r = r * 1103515245 + 12345, (r >> 16) & 0x7FFF; };
  for (int round = 0; round < 150; ++round) {
    std::string bytes;
    while (bytes.size() < 1500) {
      if (next() % 3 == 0) bytes += pieces[next() % std::size(pieces)];
      for (unsigned k = next() % 12; k > 0; --k) bytes += static_cast<char>(0xB0 + next() % 4);
    }
    const Start& s = starts[round % std::size(starts)];
    auto start = [&s] {
      kit::ResetKit();
      PcWindow(s.window[0], s.window[1], s.window[2], s.window[3]);
      PcPlaceCursor(s.x, s.y);
    };
    auto piece = [&] { return round % 3 == 0 ? bytes.size() : 1 + next() % 120; };
    ASSERT_TRUE(PiecesRenderAsSingleBytes(bytes, piece, start)) << round;
  }
}

// Whole sequences in one string take the fast parse: empty, overlong and
// too many parameters must come out as the byte-wise parse gives them.
TEST_F(AnsiTest, WholeSequencesParseAsSingleBytes) {
  const char* cases[] = {
      "\x1b[5;;H",  "\x1b[;7H", "\x1b[;;m", "\x1b[0;1;31;44m", "\x1b[12;34f", "\x1b[70000;3H",
      "\x1b[1;2;3;4;5;6;7;8;9;10;11;12H", "\x1b[1;2;3;4;5;6;7;8;9;10;;m", "\x1b[1;2;3;4;5;6;7;8;9;;;5;31m",
      "\x1b[3;5H\x1b[2;H",
  };
  for (const char* c : cases) {
    std::string bytes = std::string("abc\r\n\n") + c + "x";
    kit::ResetKit();
    Feed(bytes);
    PcScreen one = gScreen;
    AnsiInterpreter oneState = gAnsi;
    kit::ResetKit();
    AnsiWrite(bytes);
    EXPECT_TRUE(one.cells == gScreen.cells) << c + 1;
    EXPECT_EQ(one.curX, gScreen.curX) << c + 1;
    EXPECT_EQ(one.curY, gScreen.curY) << c + 1;
    EXPECT_EQ(one.attr, gScreen.attr) << c + 1;
    EXPECT_EQ(oneState.Count, gAnsi.Count) << c + 1;
    EXPECT_EQ(std::memcmp(oneState.Params, gAnsi.Params, sizeof gAnsi.Params), 0) << c + 1;
  }
}

// Colour art repeats its sequences: each seen again (under other colours,
// in reverse video or not, cut off by the end of a piece) must act as when
// it was first parsed.
TEST_F(AnsiTest, RepeatedSequencesRenderAsSingleBytes) {
  const std::string pieces[] = {"\x1b[7m", "\x1b[27m", "\x1b[0m", "\x1b[1;31;44m", "\x1b[0;33;40m", "\x1b[5m",
                                "\x1b[2C",  "\x1b[4D",  "\x1b[;;m", "\x1b[3;;H",     "\x1b[25m",    "\x1b[36m",
                                "\x1b[1;2;3;4m", "\x1b[12;40H", "\x1b[?7h", "\x1b[1;2X", "\x1b[99m",  "\r\n"};
  uint32_t r = 5;
  auto next = [&r] { return r = r * 1103515245 + 12345, (r >> 16) & 0x7FFF; };
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    while (bytes.size() < 3000) {
      bytes += pieces[next() % std::size(pieces)];
      bytes += static_cast<char>(0xB0 + next() % 4);
    }
    ASSERT_TRUE(PiecesRenderAsSingleBytes(bytes, [&] { return round % 2 ? bytes.size() : 1 + next() % 60; }))
        << round;
  }
}

// Sequences that end in a control byte (NUL among them), in a final byte
// without bit 6, in a usual final with bit 7 set or in a letter after a
// marker, each seen again among colour art's usual ones: whole and in pieces
// they must act as the bytes one at a time.
TEST_F(AnsiTest, OddFinalsRenderAsSingleBytes) {
  const std::string cases[] = {std::string("\x1b[\0", 3), std::string("\x1b[5\0m", 5), "\x1b[1!", "\x1b[2 q",
                               "\x1b[1?m", "\x1b[3=C", "\x1b[12\x01" "C", "\x1b[4(A",
                               "\x1b[1;33\xED", "\x1b[2\xC3", "\x1b[0;31;44\xED"};
  for (const std::string& c : cases) {
    std::string bytes;
    for (int k = 0; k < 6; ++k) bytes += c + "\x1b[1;33m" + "ab" + c + "x\x1b[2C\x1b[0;31;44mcd";
    bytes += c + "0123456789";   // the last sequence's parameters stay
    EXPECT_TRUE(PiecesRenderAsSingleBytes(bytes, [&] { return bytes.size(); })) << c.substr(1);
    uint32_t r = 3;
    EXPECT_TRUE(PiecesRenderAsSingleBytes(bytes, [&] { return 1 + (r = r * 1103515245 + 12345) % 17; }))
        << c.substr(1);
  }
}

// Colour art whose glyph runs after its sequences change length from one
// stretch to the next (one glyph each, a few, around sixteen, long ones),
// long enough for the interpreter to settle on each way of storing them,
// in windows whose right edge the runs reach and cross: whole and in
// pieces, every stretch must render as the bytes one at a time.
TEST_F(AnsiTest, ArtOfChangingRunLengthsRendersAsSingleBytes) {
  struct Stretch {
    unsigned fewest, most;   // glyphs after each sequence
  } stretches[] = {{1, 1}, {0, 3}, {5, 15}, {14, 18}, {1, 1}, {40, 90}, {1, 2}, {0, 0}, {1, 1}};
  const std::string sequences[] = {"\x1b[0;31;44m", "\x1b[1;33m", "\x1b[7m", "\x1b[27m", "\x1b[2C",
                                   "\x1b[1C",       "\x1b[79C",   "\x1b[36m"};
  const int windows[][4] = {{1, 1, 80, 25}, {5, 3, 30, 9}, {70, 1, 80, 2}, {1, 1, 16, 25}};
  uint32_t r = 17;
  auto next = [&r] { return r = r * 1103515245 + 12345, (r >> 16) & 0x7FFF; };
  for (int round = 0; round < 24; ++round) {
    std::string bytes;
    for (const Stretch& s : stretches) {
      for (size_t end = bytes.size() + 1200; bytes.size() < end;) {
        bytes += sequences[next() % std::size(sequences)];
        for (unsigned k = s.fewest + next() % (s.most - s.fewest + 1); k > 0; --k)
          bytes += static_cast<char>(0xB0 + next() % 4);
        if (next() % 40 == 0) bytes += "\r\n";
      }
    }
    const int* w = windows[round % std::size(windows)];
    auto start = [w] {
      kit::ResetKit();
      PcWindow(w[0], w[1], w[2], w[3]);
    };
    auto piece = [&] { return round % 3 == 0 ? size_t{2560} : size_t{1 + next() % 400}; };
    ASSERT_TRUE(PiecesRenderAsSingleBytes(bytes, piece, start)) << round;
  }
}

// Known sequences of every length the look-up takes (one to eight bytes
// after ESC [), each followed by a run of 0 to 17 glyphs that ends in the
// next sequence, a line end, a backspace, a tab or a NUL. Without the test
// for one glyph (which colour art of runs of many lengths chooses, as the
// warm-up does) the glyphs after a known sequence are counted from the bytes
// read with it: each run must stop at its own end, no sooner and no later,
// whole and in pieces that end anywhere near the bytes read, in windows the
// runs cross. Each string fits its window, so nothing scrolls away.
TEST_F(AnsiTest, RunsAfterKnownSequencesOfEachLengthRenderAsSingleBytes) {
  const std::string sequences[] = {"\x1b[m",      "\x1b[2C",     "\x1b[33m",     "\x1b[1;7m",
                                   "\x1b[1;33m",  "\x1b[0;1;5m", "\x1b[0;33;4m", "\x1b[0;31;44m"};
  const std::string ends[] = {"", "\r\n", "\b", "\t", std::string(1, '\0')};
  const int windows[][4] = {{1, 1, 80, 25}, {1, 1, 16, 25}};
  std::string warmUp;
  for (unsigned k = 0; k < 60; ++k) warmUp += "\x1b[36m" + std::string(2 + k % 12, 'w');
  for (size_t s = 0; s < std::size(sequences); ++s) {
    std::string bytes = sequences[s] + "a";   // learned here, known from then on
    for (unsigned run = 0; run <= 17; ++run) {
      bytes += sequences[s];
      for (unsigned k = 0; k < run; ++k) bytes += static_cast<char>(0xB0 + (k + s) % 4);
      bytes += ends[(run + s) % std::size(ends)];
    }
    for (const int* w : windows) {
      for (size_t len : {bytes.size(), size_t{33}, size_t{34}, size_t{35}, size_t{47}}) {
        // The warm-up only leaves the interpreter's choice of way behind.
        auto start = [w, &warmUp] {
          for (int k = 0; k < 2; ++k) {
            kit::ResetKit();
            PcWindow(w[0], w[1], w[2], w[3]);
            if (k == 0) AnsiWrite(warmUp);
          }
        };
        size_t sizes[] = {len, len + 1, len - 1};   // pieces of changing length end anywhere
        size_t turn = 0;
        auto piece = [&] { return sizes[turn++ % std::size(sizes)]; };
        EXPECT_TRUE(PiecesRenderAsSingleBytes(bytes, piece, start)) << sequences[s].substr(1) << " in window " << w[2] << "x" << w[3]
                                                      << ", pieces of " << len;
      }
    }
  }
}

TEST_F(AnsiTest, InstallResets) {
  Feed(Esc("[7m") + "\x1b[12");
  InstallAnsiDevice();
  EXPECT_EQ(gAnsi.State, 0);
  EXPECT_FALSE(gAnsi.Reverse);
}

}  // namespace

namespace {
// Renders with AnsiWriteUntil, skipping each stop byte it halts at; returns
// where it halted.
std::vector<size_t> WriteSkippingStops(const std::string& s, uint32_t stops) {
  std::vector<size_t> halts;
  for (size_t i = 0; i < s.size();) {
    i += AnsiWriteUntil(std::string_view(s).substr(i), stops);
    if (i < s.size()) halts.push_back(i++);
  }
  return halts;
}
}  // namespace

// The stop bytes halt the interpreter in any state, before they are taken;
// what it renders around them is what the same bytes without them give.
TEST_F(AnsiTest, WriteUntilHaltsAtStopBytesInAnyState) {
  const uint32_t codes = (1u << 1) | (1u << 6) | (1u << 11) | (1u << 23);
  struct Case {
    std::string in;
    std::vector<size_t> halts;
  } cases[] = {
      {"abc\x06" "def", {3}},
      {"x\x01" "\x1b[31my", {1}},
      {"\x1b[1;3\x06" "1mred", {5}},                    // inside a number
      {"\x1b[\"a\x0b\"1;33mq", {4}},                    // inside a quoted string
      {"\x1b\x17[2Jz", {1}},                            // right after ESC
      {"\r\n\x17\x17\tA", {2, 3}},
      {"\x02\x1b[5C\x05!", {}},                         // controls that are no stop bytes
      {std::string(100, 'w') + "\x06" + std::string(30, 'v'), {100}},
  };
  for (const Case& c : cases) {
    kit::ResetKit();
    std::string without;
    for (char ch : c.in)
      if (!(static_cast<uint8_t>(ch) < 32 && ((codes >> static_cast<uint8_t>(ch)) & 1))) without += ch;
    AnsiWrite(without);
    PcScreen want = gScreen;
    AnsiInterpreter wantState = gAnsi;
    kit::ResetKit();
    EXPECT_EQ(WriteSkippingStops(c.in, codes), c.halts) << c.in;
    EXPECT_TRUE(want.cells == gScreen.cells) << c.in;
    EXPECT_EQ(want.attr, gScreen.attr) << c.in;
    EXPECT_EQ(want.curX, gScreen.curX) << c.in;
    EXPECT_EQ(want.curY, gScreen.curY) << c.in;
    EXPECT_EQ(wantState.State, gAnsi.State) << c.in;
  }
}

// Lines written past a window's bottom row scroll it: each row shows its
// line and then blanks of the colour in use, the bottom row (after the last
// line end) is blank, the cells outside the window keep what they held and
// the screen is marked changed. On the whole screen, in a window of whole
// rows and in a narrow one.
TEST_F(AnsiTest, LineEndsOnTheBottomRowScrollTheWindow) {
  const int windows[][4] = {{1, 1, 80, 25}, {1, 1, 80, 24}, {1, 3, 80, 25}, {5, 3, 30, 9}, {70, 20, 80, 25}};
  constexpr int kLines = 60;   // every row shown has come in at the bottom
  auto line = [](int i) { return std::string(1 + (i * 7) % 9, static_cast<char>('A' + i % 26)); };
  for (const auto& w : windows) {
    kit::ResetKit();
    PcWindow(w[0], w[1], w[2], w[3]);
    std::string bytes = Esc("[0;31;44m");
    for (int i = 0; i < kLines; ++i) bytes += line(i) + "\r\n";
    uint32_t gen = gScreen.generation;
    AnsiWrite(bytes);
    EXPECT_NE(gScreen.generation, gen);
    const int height = w[3] - w[1] + 1;
    EXPECT_EQ(gScreen.curX, w[0]);
    EXPECT_EQ(gScreen.curY, w[3]);
    for (int y = 1; y <= kScreenRows; ++y)
      for (int x = 1; x <= kScreenCols; ++x) {
        PcCell want{' ', 7};
        if (x >= w[0] && x <= w[2] && y >= w[1] && y <= w[3]) {
          int shown = kLines - height + 1 + (y - w[1]);   // the line this row shows; kLines: none yet
          std::string text = shown < kLines ? line(shown) : "";
          int col = x - w[0];
          want = PcCell{col < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[col]) : uint8_t{' '}, 0x14};
        }
        ASSERT_EQ(gScreen.cells[y - 1][x - 1], want) << w[0] << "," << w[1] << " cell " << x << "," << y;
      }
  }
}

// CR and LF as stop bytes (alone or both) halt plain text before them, also
// where they make up a CR LF line end, long lines that wrap and scroll among
// them; the rest renders as the same bytes without them.
TEST_F(AnsiTest, LineEndsAsStopBytesHaltBeforeThem) {
  const uint32_t stopSets[] = {1u << '\n', 1u << '\r', (1u << '\r') | (1u << '\n')};
  const std::string art = "\x1b[1;33m" + std::string(70, 'a') + "\x1b[0;31;44m" + std::string(30, 'b') + "\r\n";
  const std::string inputs[] = {
      "ab\r\ncd\r\nef", "\r\n\r\n\n\rx", std::string("\x1b[2Cz\r\n", 7) + art + art + "\r\r\n\n" + art,
      std::string(2000, 'q') + "\r\n" + art + art};
  for (uint32_t stops : stopSets)
    for (const std::string& in : inputs) {
      std::string without;
      std::vector<size_t> halts;
      for (size_t i = 0; i < in.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(in[i]);
        if (c < 32 && ((stops >> c) & 1) != 0)
          halts.push_back(i);
        else
          without += in[i];
      }
      kit::ResetKit();
      AnsiWrite(without);
      PcScreen want = gScreen;
      kit::ResetKit();
      EXPECT_EQ(WriteSkippingStops(in, stops), halts) << stops << " " << in.size();
      EXPECT_TRUE(want.cells == gScreen.cells) << stops << " " << in.size();
      EXPECT_EQ(want.curX, gScreen.curX) << stops << " " << in.size();
      EXPECT_EQ(want.curY, gScreen.curY) << stops << " " << in.size();
    }
}
