// The keyboard decoder: escape sequences of the usual terminals into PC keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keydecoder.h"

namespace {

PcKey Ch(uint8_t c) { return PcKey{c, 0}; }
PcKey Ext(uint8_t s) { return PcKey{0, s}; }

std::string Show(const std::vector<PcKey>& keys) {
  std::string s;
  for (const PcKey& k : keys) {
    char buf[16];
    snprintf(buf, sizeof buf, k.ch ? "%02X " : "0:%02X ", k.ch ? k.ch : k.scan);
    s += buf;
  }
  return s;
}

// Feeds all bytes at one moment, then lets the lone-ESC timeout pass.
std::vector<PcKey> Decode(const std::string& bytes, bool settle = true) {
  KeyDecoder d;
  std::vector<PcKey> out;
  for (char c : bytes) KeyDecoderFeed(d, static_cast<uint8_t>(c), 1000, out);
  if (settle) KeyDecoderTick(d, 1000 + kLoneEscTimeoutMs, out);
  return out;
}

// Feeds the bytes one call each, 1 ms apart, ticking between them.
std::vector<PcKey> DecodeSlowly(const std::string& bytes) {
  KeyDecoder d;
  std::vector<PcKey> out;
  int64_t t = 5000;
  for (char c : bytes) {
    KeyDecoderTick(d, t, out);
    KeyDecoderFeed(d, static_cast<uint8_t>(c), t, out);
    ++t;
  }
  KeyDecoderTick(d, t + kLoneEscTimeoutMs, out);
  return out;
}

struct Case {
  const char* bytes;
  PcKey key;
};

const Case kSequences[] = {
    // Arrows: CSI, SS3 and with modifiers.
    {"\x1b[A", Ext(kScanUp)}, {"\x1b[B", Ext(kScanDown)}, {"\x1b[C", Ext(kScanRight)}, {"\x1b[D", Ext(kScanLeft)},
    {"\x1bOA", Ext(kScanUp)}, {"\x1bOB", Ext(kScanDown)}, {"\x1bOC", Ext(kScanRight)}, {"\x1bOD", Ext(kScanLeft)},
    {"\x1b[1;5A", Ext(kScanUp)}, {"\x1b[1;2D", Ext(kScanLeft)}, {"\x1bO5C", Ext(kScanRight)},
    // Home and End in every form.
    {"\x1b[H", Ext(kScanHome)}, {"\x1b[F", Ext(kScanEnd)}, {"\x1bOH", Ext(kScanHome)}, {"\x1bOF", Ext(kScanEnd)},
    {"\x1b[1~", Ext(kScanHome)}, {"\x1b[4~", Ext(kScanEnd)}, {"\x1b[7~", Ext(kScanHome)}, {"\x1b[8~", Ext(kScanEnd)},
    {"\x1b[1;5H", Ext(kScanHome)},
    // Editing keys and pages.
    {"\x1b[5~", Ext(kScanPgUp)}, {"\x1b[6~", Ext(kScanPgDn)}, {"\x1b[2~", Ext(kScanIns)}, {"\x1b[3~", Ext(kScanDel)},
    {"\x1b[3;5~", Ext(kScanDel)},
    // F1-F10: SS3, CSI n ~, the Linux console, xterm's modified F1-F4.
    {"\x1bOP", Ext(0x3B)}, {"\x1bOQ", Ext(0x3C)}, {"\x1bOR", Ext(0x3D)}, {"\x1bOS", Ext(0x3E)},
    {"\x1b[11~", Ext(0x3B)}, {"\x1b[12~", Ext(0x3C)}, {"\x1b[13~", Ext(0x3D)}, {"\x1b[14~", Ext(0x3E)},
    {"\x1b[15~", Ext(0x3F)}, {"\x1b[17~", Ext(0x40)}, {"\x1b[18~", Ext(0x41)}, {"\x1b[19~", Ext(0x42)},
    {"\x1b[20~", Ext(0x43)}, {"\x1b[21~", Ext(kScanF10)},
    {"\x1b[[A", Ext(0x3B)}, {"\x1b[[B", Ext(0x3C)}, {"\x1b[[C", Ext(0x3D)}, {"\x1b[[D", Ext(0x3E)}, {"\x1b[[E", Ext(0x3F)},
    {"\x1b[1;2P", Ext(0x3B)},
    // Alt+letter, either case.
    {"\x1b" "c", Ext(kScanAltC)}, {"\x1b" "C", Ext(kScanAltC)}, {"\x1bh", Ext(kScanAltH)}, {"\x1bJ", Ext(kScanAltJ)},
    {"\x1bq", Ext(0x10)}, {"\x1bm", Ext(0x32)}, {"\x1bz", Ext(0x2C)}, {"\x1b" "a", Ext(0x1E)}, {"\x1bO", Ext(0x18)},
    // Plain keys.
    {"\r", Ch(13)}, {"\n", Ch(13)}, {"\r\n", Ch(13)}, {"\x7f", Ch(8)}, {"\x08", Ch(8)}, {"\t", Ch(9)},
    {"\x1b", Ch(27)}, {"a", Ch('a')}, {"\xe9", Ch(0xE9)},
    // Keypad in application mode.
    {"\x1bOM", Ch(13)}, {"\x1bOp", Ch('0')}, {"\x1bOk", Ch('+')},
    // Further PC keys: F11, F12, Shift-Tab, keypad 5.
    {"\x1b[23~", Ext(0x85)}, {"\x1b[24~", Ext(0x86)}, {"\x1b[Z", Ext(0x0F)},
    {"\x1b[E", Ext(0x4C)}, {"\x1b[G", Ext(0x4C)}, {"\x1bOE", Ext(0x4C)},
};

TEST(KeyDecoder, EverySequenceWholeAndByteByByte) {
  for (const Case& c : kSequences) {
    std::vector<PcKey> want{c.key};
    EXPECT_EQ(Show(Decode(c.bytes)), Show(want)) << "sequence " << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(Show(DecodeSlowly(c.bytes)), Show(want)) << "slow " << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, CompleteSequencesNeedNoTimeout) {
  EXPECT_EQ(Show(Decode("\x1b[A\x1bOP\x1b[21~\x1b" "c", false)),
            Show({Ext(kScanUp), Ext(kScanF1), Ext(kScanF10), Ext(kScanAltC)}));
}

// What tmux 3.3 sends for its named keys under TERM=tmux-256color / screen,
// recorded from `send-keys` into a raw pty.
TEST(KeyDecoder, TmuxNamedKeys) {
  const Case tmux[] = {
      {"\x1bOP", Ext(0x3B)},   {"\x1bOQ", Ext(0x3C)},   {"\x1bOR", Ext(0x3D)},  {"\x1bOS", Ext(0x3E)},
      {"\x1b[15~", Ext(0x3F)}, {"\x1b[17~", Ext(0x40)}, {"\x1b[18~", Ext(0x41)}, {"\x1b[19~", Ext(0x42)},
      {"\x1b[20~", Ext(0x43)}, {"\x1b[21~", Ext(0x44)}, {"\x1b[5~", Ext(kScanPgUp)}, {"\x1b[6~", Ext(kScanPgDn)},
      {"\x1b" "c", Ext(kScanAltC)}, {"\x1b", Ch(27)},    {"\r", Ch(13)},          {"\x1b[A", Ext(kScanUp)},
      {"\x1b[B", Ext(kScanDown)}, {"\x1b[D", Ext(kScanLeft)}, {"\x1b[C", Ext(kScanRight)}, {"\x1b[1~", Ext(kScanHome)},
      {"\x1b[4~", Ext(kScanEnd)}, {"\x7f", Ch(8)},        {"\x1b[2~", Ext(kScanIns)}, {"\x1b[3~", Ext(kScanDel)},
      {"\t", Ch(9)},
  };
  std::string all;
  std::vector<PcKey> want;
  for (const Case& c : tmux) {
    if (c.key == Ch(27)) continue;  // a lone ESC needs its pause; covered above
    all += c.bytes;
    want.push_back(c.key);
  }
  EXPECT_EQ(Show(Decode(all, false)), Show(want));
}

TEST(KeyDecoder, UnknownSequencesPassThroughInOrder) {
  const struct {
    const char* bytes;
    std::vector<PcKey> keys;
  } cases[] = {
      {"\x1b[25~", {Ch(27), Ch('['), Ch('2'), Ch('5'), Ch('~')}},           // Shift-F1 of the Linux console
      {"\x1b[Y", {Ch(27), Ch('['), Ch('Y')}},
      {"\x1b[[Z", {Ch(27), Ch('['), Ch('['), Ch('Z')}},
      {"\x1b[", {Ch(27), Ch('[')}},                                          // cut short
      {"\x1b[12", {Ch(27), Ch('['), Ch('1'), Ch('2')}},
      {"\x1b" "1", {Ch(27), Ch('1')}},                                       // ESC and a non-letter
      {"\x1b ", {Ch(27), Ch(' ')}},
      {"\x1b\r", {Ch(27), Ch(13)}},
      {"\x1b\x7f", {Ch(27), Ch(8)}},
      {"\x1b\x1b", {Ch(27), Ch(27)}},
      {"\x1b\x1b[A", {Ch(27), Ext(kScanUp)}},
      {"\x1b[1\x1b[B", {Ch(27), Ch('['), Ch('1'), Ext(kScanDown)}},       // broken by a new ESC
      {"\x1b[1\rx", {Ch(27), Ch('['), Ch('1'), Ch(13), Ch('x')}},
      {"\x1bOz", {Ext(0x18), Ch('z')}},                                     // Alt-O, then z
      {"\x1bO\r", {Ext(0x18), Ch(13)}},
      {"\x1bO1", {Ch(27), Ch('O'), Ch('1')}},                              // SS3 with a modifier, cut short
      {"\x1b[[\x1b[C", {Ch(27), Ch('['), Ch('['), Ext(kScanRight)}},
      {"\x1b[1;5;7;9;11;13;15;17X", {}},                                    // filled below
      {"\x1b[4294967299~", {}},                                              // wraps to 3 (Del) in 32 bits
      {"\x1b[9999999999~", {}},
  };
  for (const auto& c : cases) {
    std::vector<PcKey> want = c.keys;
    if (want.empty())
      for (const char* p = c.bytes; *p; ++p) want.push_back(Ch(static_cast<uint8_t>(*p)));
    EXPECT_EQ(Show(Decode(c.bytes)), Show(want)) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(Show(DecodeSlowly(c.bytes)), Show(want)) << "slow " << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  std::vector<PcKey> out;
  EXPECT_EQ(KeyDecoderTimeoutMs(d, 100), -1);
  KeyDecoderFeed(d, 27, 100, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(KeyDecoderTimeoutMs(d, 100), kLoneEscTimeoutMs);
  EXPECT_EQ(KeyDecoderTimeoutMs(d, 110), kLoneEscTimeoutMs - 10);
  KeyDecoderTick(d, 100 + kLoneEscTimeoutMs - 1, out);
  EXPECT_TRUE(out.empty());
  KeyDecoderTick(d, 100 + kLoneEscTimeoutMs, out);
  EXPECT_EQ(Show(out), Show({Ch(27)}));
  EXPECT_EQ(KeyDecoderTimeoutMs(d, 1000), -1);
  // After the timeout a '[' is an ordinary character, not a sequence.
  out.clear();
  KeyDecoderFeed(d, '[', 200, out);
  KeyDecoderFeed(d, 'A', 200, out);
  EXPECT_EQ(Show(out), Show({Ch('['), Ch('A')}));
  EXPECT_EQ(KeyDecoderTimeoutMs(d, 200), -1);
  // A timed-out ESC [ gives back both bytes.
  out.clear();
  KeyDecoderFeed(d, 27, 300, out);
  KeyDecoderFeed(d, '[', 301, out);
  EXPECT_EQ(KeyDecoderTimeoutMs(d, 311), kLoneEscTimeoutMs - 10);
  KeyDecoderTick(d, 400, out);
  EXPECT_EQ(Show(out), Show({Ch(27), Ch('[')}));
  // A letter after the pause is no Alt key, even when nobody ticked.
  out.clear();
  KeyDecoderFeed(d, 27, 500, out);
  KeyDecoderFeed(d, 'c', 500 + kLoneEscTimeoutMs, out);
  EXPECT_EQ(Show(out), Show({Ch(27), Ch('c')}));
}

// Bytes given as separate reads ("|" marks the end of a read).
std::vector<PcKey> DecodeReads(const std::string& reads) {
  KeyDecoder d;
  std::vector<PcKey> out;
  for (char c : reads) {
    if (c == '|')
      KeyDecoderEndOfRead(d);
    else
      KeyDecoderFeed(d, static_cast<uint8_t>(c), 1000, out);
  }
  KeyDecoderTick(d, 1000 + kLoneEscTimeoutMs, out);
  return out;
}

TEST(KeyDecoder, EscEndingAReadIsNoAltPrefix) {
  EXPECT_EQ(Show(DecodeReads("\x1b|c")), Show({Ch(27), Ch('c')}));
  EXPECT_EQ(Show(DecodeReads("\x1b" "c|")), Show({Ext(kScanAltC)}));
  EXPECT_EQ(Show(DecodeReads("\x1b|[A")), Show({Ext(kScanUp)}));  // a split sequence still decodes
  EXPECT_EQ(Show(DecodeReads("\x1b|[|1|~")), Show({Ext(kScanHome)}));
  EXPECT_EQ(Show(DecodeReads("\x1b|OP")), Show({Ext(kScanF1)}));
  EXPECT_EQ(Show(DecodeReads("\x1b|O")), Show({Ch(27), Ch('O')}));
  EXPECT_EQ(Show(DecodeReads("\x1b|Oz")), Show({Ch(27), Ch('O'), Ch('z')}));
  EXPECT_EQ(Show(DecodeReads("\x1b|\x1b" "c")), Show({Ch(27), Ext(kScanAltC)}));
  EXPECT_EQ(Show(DecodeReads("\x1b|\x1b|s")), Show({Ch(27), Ch(27), Ch('s')}));
}

TEST(KeyDecoder, EnterFormsAndInterleaving) {
  EXPECT_EQ(Show(Decode("a\r\nb\n\nc\r\rd\r", false)),
            Show({Ch('a'), Ch(13), Ch('b'), Ch(13), Ch(13), Ch('c'), Ch(13), Ch(13), Ch('d'), Ch(13)}));
  std::string withNul("\r\0e", 3);
  EXPECT_EQ(Show(Decode(withNul, false)), Show({Ch(13), Ch('e')}));
  EXPECT_EQ(Show(Decode("x\x1b[Ay\x1bOPz\x1b" "c\x1b[5~\x7f\t", false)),
            Show({Ch('x'), Ext(kScanUp), Ch('y'), Ext(kScanF1), Ch('z'), Ext(kScanAltC), Ext(kScanPgUp), Ch(8),
                  Ch(9)}));
}

TEST(KeyDecoder, NoByteLostInAMixedStream) {
  // Known keys and unknown sequences mixed, fed in every split of two feeds.
  const std::string stream = "ab\x1b[Yc\x1b[A\x1b[99~d\x1b" "1\x1b[[Ae";
  std::string want = Show(Decode(stream));
  EXPECT_EQ(want, Show({Ch('a'), Ch('b'), Ch(27), Ch('['), Ch('Y'), Ch('c'), Ext(kScanUp), Ch(27), Ch('['),
                        Ch('9'), Ch('9'), Ch('~'), Ch('d'), Ch(27), Ch('1'), Ext(kScanF1), Ch('e')}));
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    KeyDecoder d;
    std::vector<PcKey> out;
    for (size_t i = 0; i < cut; ++i) KeyDecoderFeed(d, static_cast<uint8_t>(stream[i]), 10, out);
    KeyDecoderTick(d, 20, out);  // within the timeout: nothing flushed
    for (size_t i = cut; i < stream.size(); ++i) KeyDecoderFeed(d, static_cast<uint8_t>(stream[i]), 30, out);
    KeyDecoderTick(d, 30 + kLoneEscTimeoutMs, out);
    EXPECT_EQ(Show(out), want) << "cut at " << cut;
  }
}

TEST(KeyDecoder, AltScanCodes) {
  EXPECT_EQ(AltScanCode('c'), 0x2E);
  EXPECT_EQ(AltScanCode('H'), 0x23);
  EXPECT_EQ(AltScanCode('j'), 0x24);
  EXPECT_EQ(AltScanCode('x'), 0x2D);
  EXPECT_EQ(AltScanCode('1'), 0);
  EXPECT_EQ(AltScanCode('['), 0);
}

}  // namespace
