// The caller's key decoder against what the common terminals send for the
// cursor keys, Home, End, Ins, Del, PgUp, PgDn and F1-F12: each sequence
// decoded whole, byte for byte through the decoder, and through GetKey with
// the sequence split across two reads.
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "doorkit/keys.h"
#include "kitfixture.h"

namespace {

struct Seq {
  const char* family;
  std::string bytes;
  uint8_t ch;     // 0 for a cursor key or a swallowed one
  uint16_t ext;   // 330-335, or 0 when the door has no use for the key
};

// Per terminal family; keys the door does not use are swallowed (0, 0).
std::vector<Seq> Table() {
  std::vector<Seq> t;
  auto add = [&](const char* fam, std::string b, uint16_t ext) { t.push_back({fam, std::move(b), 0, ext}); };
  // xterm, PuTTY, GNOME Terminal, tmux (normal and application cursor keys).
  for (const char* fam : {"xterm", "PuTTY"}) {
    add(fam, "\x1b[A", kExtUp); add(fam, "\x1b[B", kExtDown);
    add(fam, "\x1b[C", kExtRight); add(fam, "\x1b[D", kExtLeft);
    add(fam, "\x1bOA", kExtUp); add(fam, "\x1bOB", kExtDown);
    add(fam, "\x1bOC", kExtRight); add(fam, "\x1bOD", kExtLeft);
  }
  add("xterm", "\x1b[H", kExtHome); add("xterm", "\x1b[F", kExtEnd);
  add("xterm", "\x1bOH", kExtHome); add("xterm", "\x1bOF", kExtEnd);
  add("xterm", "\x1b[1;5A", kExtUp); add("xterm", "\x1b[1;2D", kExtLeft);
  for (const char* f : {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                        "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~", "\x1b[1;2P", "\x1bO2P", "\x1b[2~",
                        "\x1b[3~", "\x1b[5~", "\x1b[6~", "\x1b[3;5~", "\x1b[Z"})
    add("xterm", f, 0);
  // PuTTY and VT220-style terminals (also what a BBS passed on), the Linux console.
  for (const char* fam : {"PuTTY", "Linux console"}) {
    add(fam, "\x1b[1~", kExtHome); add(fam, "\x1b[4~", kExtEnd);
    add(fam, "\x1b[2~", 0); add(fam, "\x1b[3~", 0); add(fam, "\x1b[5~", 0); add(fam, "\x1b[6~", 0);
    for (const char* f : {"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~", "\x1b[18~",
                          "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"})
      add(fam, f, 0);
  }
  add("Linux console", "\x1b[A", kExtUp); add("Linux console", "\x1b[D", kExtLeft);
  for (const char* f : {"\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E"}) add("Linux console", f, 0);
  add("rxvt", "\x1b[7~", kExtHome); add("rxvt", "\x1b[8~", kExtEnd);
  // SyncTERM, NetRunner and Windows telnet: ANSI-BBS forms.
  for (const char* fam : {"SyncTERM", "NetRunner", "Windows telnet"}) {
    add(fam, "\x1b[A", kExtUp); add(fam, "\x1b[B", kExtDown);
    add(fam, "\x1b[C", kExtRight); add(fam, "\x1b[D", kExtLeft);
    add(fam, "\x1b[H", kExtHome); add(fam, "\x1b[K", kExtEnd);
    add(fam, "\x1b[1~", kExtHome); add(fam, "\x1b[4~", kExtEnd);
    add(fam, "\x1b[2~", 0); add(fam, "\x1b[3~", 0); add(fam, "\x1b[5~", 0); add(fam, "\x1b[6~", 0);
    add(fam, "\x1b[F", kExtEnd);
    for (const char* f : {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1bOt", "\x1bOu", "\x1bOv", "\x1bOl", "\x1bOw",
                          "\x1bOx", "\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~",
                          "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"})
      add(fam, f, 0);
  }
  // PC terminals: E0h and the scan letter.
  add("PC", "\xE0H", kExtUp); add("PC", "\xE0P", kExtDown); add("PC", "\xE0K", kExtLeft); add("PC", "\xE0M", kExtRight);
  // An unknown, complete sequence is swallowed whole too.
  add("any", "\x1b[?1;2c", 0); add("any", "\x1b[200~", 0); add("any", "\x1b[12;40R", 0);
  std::string longOne = "\x1b[";
  for (int i = 0; i < 40; ++i) longOne += "1;";
  add("any", longOne + "m", 0);   // over-long, still swallowed to its end
  return t;
}

TEST(CallerKeyDecoder, EverySequenceByteForByte) {
  for (const Seq& s : Table()) {
    SCOPED_TRACE(std::string(s.family) + " " + s.bytes.substr(1));
    CallerKeyDecoder d;
    for (size_t i = 0; i + 1 < s.bytes.size(); ++i) {
      CallerKey k = CallerKeyFeed(d, static_cast<uint8_t>(s.bytes[i]));
      ASSERT_FALSE(k.done) << "ended early at byte " << i;
    }
    CallerKey k = CallerKeyFeed(d, static_cast<uint8_t>(s.bytes.back()));
    ASSERT_TRUE(k.done);
    EXPECT_EQ(k.ch, s.ch);
    EXPECT_EQ(k.ext, s.ext);
    EXPECT_EQ(d.stage, CallerKeyStage::kIdle);
    // The decoder is ready for the next key.
    CallerKey next = CallerKeyFeed(d, 'q');
    EXPECT_TRUE(next.done);
    EXPECT_EQ(next.ch, 'q');
  }
}

TEST(CallerKeyDecoder, IncompleteAndBrokenSequences) {
  struct Case {
    std::string bytes;   // fed, then the wait runs out
    uint8_t ch;
  } cases[] = {
      {"\x1b", 27},      // a lone ESC
      {"\x1b[", 27},     // cut short: ESC, the rest consumed
      {"\x1b[1", 27},
      {"\x1bO", 27},
      {"\xE0", 0xE0},    // a typed CP437 character
  };
  for (const Case& c : cases) {
    CallerKeyDecoder d;
    for (char b : c.bytes) EXPECT_FALSE(CallerKeyFeed(d, static_cast<uint8_t>(b)).done);
    CallerKey k = CallerKeyTimeout(d);
    EXPECT_TRUE(k.done);
    EXPECT_EQ(k.ch, c.ch);
    EXPECT_EQ(k.ext, 0);
  }
  // ESC and a letter (an Alt key): ESC, the letter consumed, as the door always took it.
  CallerKeyDecoder d;
  CallerKeyFeed(d, 27);
  CallerKey k = CallerKeyFeed(d, 'q');
  EXPECT_TRUE(k.done);
  EXPECT_EQ(k.ch, 27);
  // A control byte inside a sequence breaks it: ESC, nothing left over.
  CallerKeyFeed(d, 27);
  CallerKeyFeed(d, '[');
  k = CallerKeyFeed(d, '\r');
  EXPECT_TRUE(k.done);
  EXPECT_EQ(k.ch, 27);
  EXPECT_EQ(d.stage, CallerKeyStage::kIdle);
}

class CallerKeysTest : public kit::AnsiCallTest {};

void AwaitKey() {
  for (int i = 0; i < 100 && !KeyAvailable(); ++i) WaitForKeyEvent(50);
}

// Every sequence through the link, split after the ESC and before its last
// byte, the rest arriving after the first part was read: one key, and the
// next typed key after it.
TEST_F(CallerKeysTest, SplitAcrossReadsStillOneKey) {
  std::set<std::string> seen;
  for (const Seq& s : Table()) {
    if (s.bytes[0] != '\x1b' || !seen.insert(s.bytes).second) continue;
    for (size_t cut : std::set<size_t>{1, s.bytes.size() - 1}) {
      SCOPED_TRACE(std::string(s.family) + " " + s.bytes.substr(1) + " cut at " + std::to_string(cut));
      kit::Caller caller;
      gDoor.ExtKey = 0;
      caller.Type(s.bytes.substr(0, cut));
      AwaitKey();   // the first part is read on its own
      caller.Type(s.bytes.substr(cut) + "z");
      EXPECT_EQ(GetKey(), s.ch);
      EXPECT_EQ(gDoor.ExtKey, s.ext);
      AwaitKey();
      EXPECT_EQ(GetKey(), 'z');
    }
  }
}

}  // namespace
