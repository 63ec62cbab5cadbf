// The door's telnet on a handed-over socket: negotiation, subnegotiation,
// 0xFF both ways, and the link that speaks it.
#include "platform/telnet.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/link.h"

namespace {

// Takes ints so that values above 127 can be listed without a cast; zero bytes are kept, which a
// plain C string would cut off.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += static_cast<char>(x);
  return s;
}

struct Decoded {
  std::string data, reply;
};

// With byteByByte each byte arrives in a call of its own, so a sequence split between reads
// decodes correctly only if its state is kept in `t`.
Decoded Decode(TelnetLink& t, const std::string& in, bool byteByByte = false) {
  Decoded d;
  if (byteByByte) {
    for (char c : in) {
      uint8_t b = static_cast<uint8_t>(c);
      TelnetDecode(t, &b, 1, d.data, d.reply);
    }
  } else {
    TelnetDecode(t, reinterpret_cast<const uint8_t*>(in.data()), in.size(), d.data, d.reply);
  }
  return d;
}

TEST(Telnet, OpeningOffersEchoSgaBinaryAndAsksForTheWindowSize) {
  TelnetLink t;
  // Each offer is three bytes: 255, then 251 (WILL) or 253 (DO), then the option. Binary (0) and
  // SGA (3) are negotiated in both directions, echo (1) is only offered and window size (31) only
  // asked for.
  EXPECT_EQ(TelnetOpening(t), Bytes({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0, 255, 253, 3, 255, 253, 31}));
}

TEST(Telnet, DecodeCases) {
  struct Case { const char* what; std::string in; std::string data; std::string reply; } cases[] = {
      {"plain data", std::string("menu\r\0", 6), std::string("menu\r\0", 6), ""},
      {"doubled 0xFF is one byte", Bytes({'a', 255, 255, 'b'}), Bytes({'a', 255, 'b'}), ""},
      {"agreement to our offers: no answer", Bytes({255, 253, 1, 255, 253, 3, 255, 251, 0}), "", ""},
      {"DO of an option we lack", Bytes({255, 253, 24, 'x'}), "x", Bytes({255, 252, 24})},
      {"WILL of an option we do not want", Bytes({255, 251, 1}), "", Bytes({255, 254, 1})},
      {"DONT ECHO is confirmed once", Bytes({255, 254, 1, 255, 254, 1}), "", Bytes({255, 252, 1})},
      {"NOP, GA and AYT dropped", Bytes({255, 241, 'a', 255, 249, 255, 246, 'b'}), "ab", ""},
      {"subnegotiation stripped", Bytes({'a', 255, 250, 24, 0, 'x', 't', 'e', 'r', 'm', 255, 240, 'b'}), "ab", ""},
      {"subnegotiation without SE", Bytes({255, 250, 24, 0, 'x', 255, 253, 24, 'c'}), "c", Bytes({255, 252, 24})},
  };
  // A repeated DONT gets one WONT, because the option is already off the second time; answering
  // again could set both sides replying forever. In the last case 255 253 breaks off the
  // unfinished subnegotiation and still counts as a command, so DO 24 is refused and 'c' is data.
  for (const auto& c : cases) {
    for (bool slow : {false, true}) {
      TelnetLink t;
      // The offers must be out first: agreement needs no answer only because it replies to them.
      TelnetOpening(t);
      Decoded d = Decode(t, c.in, slow);
      EXPECT_EQ(d.data, c.data) << c.what << (slow ? " (byte by byte)" : "");
      EXPECT_EQ(d.reply, c.reply) << c.what << (slow ? " (byte by byte)" : "");
    }
  }
}

TEST(Telnet, WindowSizeIsTold) {
  for (bool slow : {false, true}) {
    TelnetLink t;
    TelnetOpening(t);
    // 132 x 255: the height's 255 comes doubled inside the subnegotiation.
    Decoded d = Decode(t, Bytes({255, 251, 31, 255, 250, 31, 0, 132, 0, 255, 255, 255, 240, 'k'}), slow);
    EXPECT_EQ(d.data, "k");
    EXPECT_TRUE(t.sizeTold);
    // Sizes are two bytes, high byte first: 0, 132 gives 132, and 0, 255, 255 gives 255 once the
    // doubled byte is undone.
    EXPECT_EQ(t.columns, 132);
    EXPECT_EQ(t.rows, 255);
  }
}

TEST(Telnet, EncodeDoublesFF) {
  std::string out;
  TelnetEncode(Bytes({'a', 255, 'b', 255, 255}), out);
  EXPECT_EQ(out, Bytes({'a', 255, 255, 'b', 255, 255, 255, 255}));
}

// The link on a socket pair, the caller's side read back raw.
struct TelnetCaller {
  int peer = -1, door = -1;
  TelnetCaller() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    door = sv[0];
    peer = sv[1];
  }
  // The link's settings are global and outlive a test, so UTF-8 and the width go back to their
  // defaults here. The link is closed before the descriptors it uses.
  ~TelnetCaller() {
    LinkClose();
    LinkSetUtf8(false);
    LinkSetColumns(80);
    close(door);
    close(peer);
  }
  // Flushes first, as sent text may still sit in the link's buffer, then collects until 50 ms pass
  // without data. Silence gives an empty string.
  std::string Read() {
    LinkFlush();
    std::string s;
    char buf[4096];
    pollfd p{peer, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      ssize_t n = read(peer, buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, static_cast<size_t>(n));
    }
    return s;
  }
  void Type(const std::string& s) { ASSERT_EQ(write(peer, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  std::string Received() {
    std::string s;
    while (LinkDataWaiting()) s += static_cast<char>(LinkReceive());
    return s;
  }
};

TEST(TelnetLinkTest, OpensWithOffersAndEscapesOutput) {
  TelnetCaller c;
  LinkOpenTelnet(c.door);
  EXPECT_TRUE(LinkIsTelnet());
  TelnetLink fresh;
  EXPECT_EQ(c.Read(), TelnetOpening(fresh));
  LinkSendStr(Bytes({'x', 255}));
  LinkSend(255);
  EXPECT_EQ(c.Read(), Bytes({'x', 255, 255, 255, 255}));
}

TEST(TelnetLinkTest, InputEnterFormsFFAndAnswers) {
  TelnetCaller c;
  LinkOpenTelnet(c.door);
  c.Read();
  // The explicit length 7 keeps the NUL in the text. CR NUL and CR LF both arrive as a single 13.
  c.Type(std::string("a\r\0b\r\nc", 7) + Bytes({255, 255, 255, 253, 24, 255, 251, 31, 255, 250, 31, 0, 100, 0, 30, 255, 240}));
  EXPECT_EQ(c.Received(), Bytes({'a', 13, 'b', 13, 'c', 255}));
  EXPECT_EQ(c.Read(), Bytes({255, 252, 24})) << "DO TTYPE refused, WILL NAWS already asked for";
  EXPECT_EQ(LinkColumns(), 100);
}

TEST(TelnetLinkTest, Utf8TerminalGetsUtf8AndIsReadBack) {
  TelnetCaller c;
  LinkOpenTelnet(c.door);
  LinkSetUtf8(true);
  c.Read();
  LinkSendStr("\xC9\xCD\xBB");
  EXPECT_EQ(c.Read(), "\u2554\u2550\u2557");
  // The first character exists in CP437 as 0x82; the euro sign does not and becomes '?'.
  c.Type("\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(c.Received(), "\x82?");
}

TEST(TelnetLinkTest, PlainLinkTakesUtf8OfCp437CharactersToo) {
  TelnetCaller c;
  LinkOpen(c.door, c.door);
  // 0xC9 could also begin a UTF-8 sequence, so it is held back until no second byte follows.
  c.Type("\xC3\xA9\xC9");
  EXPECT_EQ(c.Received(), "\x82\xC9") << "a lone CP437 byte comes through after the short wait";
  LinkSendStr("\xC9");
  EXPECT_EQ(c.Read(), "\xC9") << "no translation of output for a CP437 terminal";
}

// Reads from `fd` until `n` bytes came or 2 s passed.
std::string ReadBytes(int fd, size_t n) {
  std::string s;
  char buf[256];
  while (s.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    ssize_t k = read(fd, buf, sizeof buf);
    if (k <= 0) break;
    s.append(buf, static_cast<size_t>(k));
  }
  return s;
}

TEST(TelnetFilter, DriverSpeaksRawBytesThroughIt) {
  TelnetCaller c;
  TelnetLink t;
  TelnetOpening(t);
  pid_t pid = -1;
  int driver = TelnetFilterStart(c.door, t, &pid);
  ASSERT_GE(driver, 0);
  // The literal is split because "\xFFB" would be read as one longer hex escape.
  ASSERT_EQ(write(driver, "A\xFF" "B", 3), 3);
  EXPECT_EQ(ReadBytes(c.peer, 4), Bytes({'A', 255, 255, 'B'})) << "0xFF doubled towards the caller";
  c.Type(Bytes({'x', 255, 255, 'y', 255, 253, 24, 'z'}));
  EXPECT_EQ(ReadBytes(driver, 4), Bytes({'x', 255, 'y', 'z'})) << "telnet taken out towards the driver";
  EXPECT_EQ(ReadBytes(c.peer, 3), Bytes({255, 252, 24})) << "negotiation still answered";
  // What the driver wrote last still reaches the caller after it ended.
  ASSERT_EQ(write(driver, "end", 3), 3);
  TelnetFilterStop(driver, pid);
  EXPECT_EQ(ReadBytes(c.peer, 3), "end");
  // waitpid gives -1 when no such child is left; 0 would mean it still runs.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the filter is reaped";
}

}  // namespace
