// A set of screens -- the built-in menu and ANSI files of every kind the
// door plays -- against checked-in captures of what they put on the link and
// on the local screen. Any change in either shows here byte for byte.
// ORVEL_UPDATE_GOLDEN=1 writes the captures anew (only after a deliberate
// change of output).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "door/menu.h"
#include "doorkit/kitfixture.h"
#include "doorkit/showfile.h"
#include "support/tempdir.h"

namespace {

const std::string kGoldenDir = std::string(ORVEL_SOURCE_DIR) + "/tests/door/golden/";

struct Lcg {
  uint32_t r;
  uint32_t Next() { return r = r * 1103515245 + 12345, (r >> 16) & 0x7FFF; }
};

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// ANSI art: colours, cursor moves, CP437 blocks, CR LF line ends.
std::string Art(size_t size) {
  std::string s;
  Lcg g{12345};
  while (s.size() < size) {
    for (int col = 0; col < 79; ++col) {
      unsigned k = g.Next() % 16;
      if (k == 0)
        s += "\x1b[" + std::to_string(g.Next() % 2) + ";" + std::to_string(30 + g.Next() % 8) + ";" +
             std::to_string(40 + g.Next() % 8) + "m";
      else if (k == 1)
        s += "\x1b[" + std::to_string(1 + g.Next() % 3) + "C";
      else if (k < 6)
        s += static_cast<char>(0xB0 + g.Next() % 4);
      else
        s += static_cast<char>(' ' + g.Next() % 95);
    }
    s += "\r\n";
  }
  return s;
}

// Every rendition the screens use, one or more per sequence, before nearly
// every character.
std::string Dense(size_t size) {
  static const char* const kParams[] = {"0", "1", "2", "22", "4", "24", "5", "25", "7", "27", "", "9", "39", "49"};
  std::string s;
  Lcg g{4242};
  while (s.size() < size) {
    s += "\x1b[";
    for (unsigned n = g.Next() % 4; n > 0; --n) {
      unsigned k = g.Next() % 3;
      if (k == 0)
        s += kParams[g.Next() % std::size(kParams)];
      else
        s += std::to_string((k == 1 ? 30 : 40) + g.Next() % 8);
      if (n > 1) s += ";";
    }
    s += "m";
    s += static_cast<char>(0xB0 + g.Next() % 4);
    if (g.Next() % 90 == 0) s += "\r\n";
  }
  return s;
}

// Plain text with tabs, backspaces, bare CR and LF and lines wider than the
// screen.
std::string Plain(size_t size) {
  std::string s;
  Lcg g{777};
  while (s.size() < size) {
    unsigned k = g.Next() % 40;
    if (k == 0) s += "\r\n";
    else if (k == 1) s += "\t";
    else if (k == 2) s += "\b";
    else if (k == 3) s += (g.Next() % 2) ? "\r" : "\n";
    else if (k < 10) s += " ";
    else s += static_cast<char>('a' + g.Next() % 26);
  }
  return s;
}

// Random bytes from the interpreter's alphabet: every state, cut anywhere.
// Without mode sets (h, l) the window the screen starts with stays.
std::string Jumble(size_t size, uint32_t seed, bool modeSets) {
  const std::string alphabet = std::string("\x1b\x1b\x1b[[[;;0123456789mmHfJKABCDsuLMPRn@X\"'=?x \r\n\t\bab\xb1\xdb") +
                               (modeSets ? "hl" : "");
  std::string s;
  Lcg g{seed};
  while (s.size() < size) s += alphabet[g.Next() % alphabet.size()];
  return s;
}

// The sequences one by one, in and out of range.
std::string Sequences() {
  const std::string E = "\x1b[";
  std::string s = E + "2J" + E + "1;1HTop" + E + "s" + E + "10;20HMid" + E + "u*" + E + "5A" + E + "99B" + E + "3C" +
                  E + "200C" + E + "7D" + E + "D" + E + "0;0fZ" + E + "30;90Hout" + E + "24;80HX" + E + "12;40f" +
                  E + "K" + E + "1K" + E + "2K" + E + "J" + E + "1J" + E + "3L" + E + "2M" + E + "0L" + E + "40M" +
                  E + "?7h" + E + "?25l" + E + "7l" + E + "\"ab;c\"p" + E + "'x';1m" + E + "1;\"q\"32m" +
                  E + "5X" + E + "6n" + E + "R" + E + "3P" + E + "4@" + "\x1bxy\x1b\x1b[1mB" + E + "70000;3H" +
                  E + "1;2;3;4;5;6;7;8;9;10;11;12H" + E + "1;2;3;4;5;6;7;8;9;;;5;31m" + E + "5;;H" + E + ";7H" +
                  "\x07" "a\tb\tc\bd\r\ne" + E + "1;3" "\r" "1m" + E + "1;33mHello" + E + "0m\r\nWorld";
  for (int i = 0; i < 30; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s + E + "2;5HEnd";
}

// The local screen, the interpreter's state and a digest of the link bytes.
std::string Capture(const std::string& sent) {
  std::ostringstream out;
  char line[64];
  snprintf(line, sizeof line, "link %zu %016" PRIx64 "\n", sent.size(), Fnv1a(sent));
  out << line;
  out << "cursor " << gScreen.curX << " " << gScreen.curY << " attr " << int(gScreen.attr) << " window "
      << gScreen.winLeft << " " << gScreen.winTop << " " << gScreen.winRight << " " << gScreen.winBottom << " mode "
      << gScreen.textMode << "\n";
  out << "ansi " << int(gAnsi.State) << " " << gAnsi.Count << " " << gAnsi.Reverse << " " << int(gAnsi.SavedX) << " "
      << int(gAnsi.SavedY) << " params";
  for (uint16_t p : gAnsi.Params) out << " " << p;
  out << "\n";
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string chars, attrs;
    for (int col = 1; col <= kScreenCols; ++col) {
      PcCell c = PcGetCell(col, row);
      snprintf(line, sizeof line, "%02x", c.ch);
      chars += line;
      snprintf(line, sizeof line, "%02x", c.attr);
      attrs += line;
    }
    out << chars << "\n" << attrs << "\n";
  }
  return out.str();
}

struct GoldenScreen {
  const char* name;
  int window[4];
  std::function<void(TempDir&)> show;
};

void Play(TempDir& dir, const std::string& data) {
  ASSERT_TRUE(WriteTextFile(dir.File("SCREEN.ANS"), data));
  uint8_t key = 0;
  ShowFile(dir.File("screen"), MakeKeySet("\r"), key);
}

// Pieces of a cut length, as the door writes texts of its own.
void WriteInPieces(const std::string& data, uint32_t seed) {
  Lcg g{seed};
  for (size_t i = 0; i < data.size();) {
    size_t len = 1 + g.Next() % 300;
    WriteAnsi(std::string_view(data).substr(i, len));
    i += len;
  }
}

const GoldenScreen kScreens[] = {
    {"menu", {1, 1, 80, 24}, [](TempDir&) { WriteAnsi(BuiltInMenu()); }},
    {"art", {1, 1, 80, 24}, [](TempDir& d) { Play(d, Art(96 * 1024)); }},
    {"dense", {1, 1, 80, 24}, [](TempDir& d) { Play(d, Dense(64 * 1024)); }},
    {"plain", {1, 1, 80, 24}, [](TempDir& d) { Play(d, Plain(48 * 1024)); }},
    {"sequences", {1, 1, 80, 24}, [](TempDir& d) { Play(d, Sequences()); }},
    {"sequences-window", {5, 3, 40, 12}, [](TempDir& d) { Play(d, Sequences()); }},
    {"jumble", {1, 1, 80, 25}, [](TempDir& d) { Play(d, Jumble(48 * 1024, 7, true)); }},
    {"jumble-window", {5, 3, 30, 9}, [](TempDir&) { WriteInPieces(Jumble(16 * 1024, 11, false), 3); }},
    {"art-window", {1, 20, 80, 25}, [](TempDir&) { WriteInPieces(Art(16 * 1024), 5); }},
    {"mode-set", {5, 3, 40, 12}, [](TempDir& d) {
       Play(d, "Before\x1b[=3h\x1b[3;3HAfter\x1b[1;31m the \x1b[0;2lmode\x1b[?0h sets\x1b[4l.\x1b[?25h");
     }},
    {"codes", {1, 1, 80, 24}, [](TempDir& d) {
       Play(d, "\x1b[1;32m<\x06" "A>\x1b[0m <\x06" "b> <\x0b" "o> <\x0b" "R> <\x06" "x>\r\n123456789\x06" "A!");
     }},
};

TEST(GoldenScreens, LinkAndLocalScreenMatchTheCaptures) {
  bool update = getenv("ORVEL_UPDATE_GOLDEN") != nullptr;
  for (const GoldenScreen& s : kScreens) {
    kit::ResetKit();
    PcTextMode(3);
    kit::SetSampleCaller();
    PcWindow(s.window[0], s.window[1], s.window[2], s.window[3]);
    TempDir dir;
    std::string capture;
    {
      kit::Caller caller;
      s.show(dir);
      capture = Capture(caller.Sent());
    }
    std::string path = kGoldenDir + s.name + ".txt";
    if (update) {
      std::ofstream(path, std::ios::binary) << capture;
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(capture, want) << s.name;
  }
}

}  // namespace
