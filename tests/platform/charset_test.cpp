// CP437 <-> UTF-8 on the caller link.
#include "platform/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds the bytes one at a time, as a link may deliver them. Without the final flush an unfinished
// sequence stays in `u` and is missing from the result.
std::string Input(const std::string& bytes, bool utf8Terminal, bool flush = true) {
  Utf8Input u;
  u.utf8Terminal = utf8Terminal;
  std::string out;
  for (char c : bytes) Utf8InputByte(u, static_cast<uint8_t>(c), out);
  if (flush) Utf8InputFlush(u, out);
  return out;
}

// Checks the byte-wise decoder and the direct lookup separately, so a fault in one is not hidden
// by the other.
TEST(Charset, EveryHighCharacterGoesBothWays) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string utf8;
    Cp437ToUtf8(std::string(1, static_cast<char>(b)), utf8);
    EXPECT_EQ(Input(utf8, true), std::string(1, static_cast<char>(b))) << std::hex << b;
    EXPECT_EQ(UnicodeToCp437High(Cp437HighToUnicode(static_cast<uint8_t>(b))), b);
  }
}

TEST(Charset, OutputKeepsControlsAndAscii) {
  std::string out;
  Cp437ToUtf8("\x1b[1;33m\xC9\xCD\xBB\r\n\x07", out);
  EXPECT_EQ(out, "\x1b[1;33m\u2554\u2550\u2557\r\n\x07");
}

// The terminal flag matters for valid sequences without an upper-half CP437 character: they become
// "?" on a UTF-8 terminal and stay bytes otherwise. In C3 C3 A9 the second lead byte releases the
// first as it is and then pairs with A9 to give 82h. "\xC3" "a" is split because the hex escape
// would otherwise take in the "a".
TEST(Charset, InputCases) {
  struct Case { const char* what; std::string in; bool utf8Terminal; std::string want; } cases[] = {
      {"e acute", "\xC3\xA9", false, "\x82"},
      {"box corner", "\xE2\x95\x94", false, "\xC9"},
      {"no-break space", "\xC2\xA0", true, "\xFF"},
      {"ASCII untouched", "abc\r", false, "abc\r"},
      {"CP437 bytes that form no sequence", "\x82\xC9\xCD", false, "\x82\xC9\xCD"},
      {"lead byte then ASCII", "\xC3" "a", false, "\xC3" "a"},
      {"lead byte then another lead byte", "\xC3\xC3\xA9", false, "\xC3\x82"},
      {"overlong form stays bytes", "\xC0\xA9", true, "\xC0\xA9"},
      {"surrogate stays bytes", "\xED\xA0\x80", true, "\xED\xA0\x80"},
      {"euro, CP437 terminal: bytes kept", "\xE2\x82\xAC", false, "\xE2\x82\xAC"},
      {"euro, UTF-8 terminal: ?", "\xE2\x82\xAC", true, "?"},
      {"emoji, UTF-8 terminal: ?", "\xF0\x9F\x98\x80", true, "?"},
      {"smiley has no upper-half form", "\xE2\x98\xBA", true, "?"},
      {"cut sequence flushed as bytes", "\xE2\x95", true, "\xE2\x95"},
  };
  for (const auto& c : cases) EXPECT_EQ(Input(c.in, c.utf8Terminal), c.want) << c.what;
}

TEST(Charset, SequenceSplitAcrossCallsWaitsForItsRest) {
  Utf8Input u;
  std::string out;
  // A lone lead byte produces no output yet; it is kept in `u`, not in the call.
  Utf8InputByte(u, 0xC3, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(Utf8InputPending(u));
  Utf8InputByte(u, 0xA9, out);
  EXPECT_EQ(out, "\x82");
  EXPECT_FALSE(Utf8InputPending(u));
}

}  // namespace
