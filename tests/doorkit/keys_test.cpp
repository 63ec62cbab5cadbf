// Key input: remote escape decoding (split sequences, E0h forms, a lone ESC),
// the local extended-key table, line input and the key waits.
#include "doorkit/keys.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

#include "doorkit/statusline.h"
#include "kitfixture.h"
#include "platform/keydecoder.h"
#include "platform/terminal.h"

namespace {

class KeysTest : public kit::AnsiCallTest {};

// Writes `later` to the caller side after `ms` milliseconds, from a thread.
std::thread TypeLater(kit::Caller& c, std::string later, int ms) {
  int fd = c.peer;
  return std::thread([fd, later, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ssize_t r = write(fd, later.data(), later.size());
    (void)r;
  });
}

// Waits (blocking) until a key is there, as a door loop does.
void AwaitKey() {
  for (int i = 0; i < 100 && !KeyAvailable(); ++i) WaitForKeyEvent(50);
}

TEST_F(KeysTest, RemoteEscapeSequences) {
  struct Case {
    std::string typed;
    uint8_t key;
    uint16_t ext;
  } cases[] = {
      {"\x1b[A", 0, kExtUp},    {"\x1b[B", 0, kExtDown}, {"\x1b[C", 0, kExtRight}, {"\x1b[D", 0, kExtLeft},
      {"\x1b[H", 0, kExtHome},  {"\x1b[K", 0, kExtEnd},  {"\x1b[Z", 0, 0},         {"\x1bx", 27, 0},
      {"\xE0H", 0, kExtUp},     {"\xE0P", 0, kExtDown},  {"\xE0K", 0, kExtLeft},   {"\xE0M", 0, kExtRight},
      {"\xE0x", 0xE0, 0},       {"a", 'a', 0},           {"\x7f", 8, 0},           {"\r\n", 13, 0},
  };
  for (auto& c : cases) {
    kit::Caller caller;
    gDoor.ExtKey = 0;
    caller.Type(c.typed + "z");
    AwaitKey();
    EXPECT_EQ(GetKey(), c.key) << c.typed;
    EXPECT_EQ(gDoor.ExtKey, c.ext) << c.typed;
    // Nothing of the sequence is left behind; the next key is the next one typed.
    AwaitKey();
    EXPECT_EQ(GetKey(), 'z') << c.typed;
  }
}

// The ESC is read on its own (the key check takes it in); the rest arrives
// after that read, before the decoder's wait would give up.
TEST_F(KeysTest, SequenceSplitAcrossReads) {
  kit::Caller caller;
  caller.Type("\x1b");
  AwaitKey();
  caller.Type("[A");
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(gDoor.ExtKey, kExtUp);
}

TEST_F(KeysTest, LoneEscAfterFiftyMs) {
  kit::Caller caller;
  caller.Type("\x1b");
  AwaitKey();
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(GetKey(), 27);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ms, 45);
  EXPECT_LT(ms, 1000);
  std::thread t = TypeLater(caller, "[A", 120);   // too late: typed characters of their own
  t.join();
  AwaitKey();
  EXPECT_EQ(GetKey(), '[');
}

TEST_F(KeysTest, TypeAheadInOrderAndNothingWaiting) {
  kit::Caller caller;
  EXPECT_FALSE(KeyAvailable());
  EXPECT_EQ(GetKey(), 0);
  caller.Type("ab");
  AwaitKey();
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKey(), 'b');
  EXPECT_EQ(GetKey(), 0);
}

TEST_F(KeysTest, LocalModeNeverReadsTheLink) {
  kit::Caller caller;
  gDoor.Remote = false;
  caller.Type("a");
  WaitForKeyEvent(20);
  EXPECT_FALSE(KeyAvailable());
  EXPECT_EQ(GetKey(), 0);
}

TEST_F(KeysTest, LocalExtendedKeys) {
  struct Case {
    uint8_t scan;
    uint8_t key;
    uint16_t ext;
  } cases[] = {
      {kScanUp, 0, kExtUp},     {kScanDown, 0, kExtDown}, {kScanLeft, 0, kExtLeft}, {kScanRight, 0, kExtRight},
      {kScanHome, 0, kExtHome}, {kScanEnd, 0, kExtEnd},   {0x52, 0x52, 0},          {0x1F, 0x1F, 0},
  };
  for (auto& c : cases) {
    gDoor.ExtKey = 0;
    TermPushKey(PcKey{0, c.scan});
    EXPECT_TRUE(KeyAvailable());
    EXPECT_EQ(GetKey(), c.key) << int(c.scan);
    EXPECT_EQ(gDoor.ExtKey, c.ext) << int(c.scan);
  }
  TermPushKey(PcKey{'q', 0x10});
  EXPECT_EQ(GetKey(), 'q');
}

TEST_F(KeysTest, TimeKeysAndStatusPages) {
  TermPushKey(PcKey{0, kScanPgUp});
  EXPECT_EQ(GetKey(), ' ');
  EXPECT_EQ(gDoor.TimeLeft, 31);
  TermPushKey(PcKey{0, kScanPgDn});
  TermPushKey(PcKey{0, kScanPgDn});
  EXPECT_EQ(GetKey(), ' ');
  EXPECT_EQ(GetKey(), ' ');
  EXPECT_EQ(gDoor.TimeLeft, 29);
  EXPECT_NE(kit::ScreenRow(25).find("Time: 29 mins"), std::string::npos);
  for (int page = 1; page <= 10; ++page) {
    TermPushKey(PcKey{0, static_cast<uint8_t>(kScanF1 + page - 1)});
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(gDoor.StatusPage, page);
    EXPECT_EQ(gDoor.ExtKey, 0);
  }
}

TEST_F(KeysTest, AltAToggleSysopAway) {
  bool before = TermScrollLock();
  TermPushKey(PcKey{0, 0x1E});
  EXPECT_EQ(GetKey(), 0);
  EXPECT_NE(TermScrollLock(), before);
  TermPushKey(PcKey{0, 0x1E});
  GetKey();
  EXPECT_EQ(TermScrollLock(), before);
}

TEST_F(KeysTest, AltJRunsTheShellBetweenTwoLines) {
  setenv("COMSPEC", "/bin/true", 1);
  kit::Caller caller;
  TermPushKey(PcKey{0, kScanAltJ});
  EXPECT_EQ(GetKey(), '$');
  std::string sent = caller.Sent();
  size_t a = sent.find("Sysop is jumping to DOS, please wait...");
  size_t b = sent.find("Sysop has returned, thank you for waiting.");
  EXPECT_NE(a, std::string::npos);
  EXPECT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  unsetenv("COMSPEC");
}

TEST_F(KeysTest, AltHHangsUpWithZero) {
  EXPECT_EQ(kit::ExitCodeOf([] {
              TermPushKey(PcKey{0, kScanAltH});
              GetKey();
            }),
            0);
}

TEST_F(KeysTest, InputLineEdits) {
  struct Case {
    std::string start;
    uint8_t max;
    std::string typed;
    uint8_t ret;
    std::string text;
  } cases[] = {
      {"", 10, "abc\r", 13, "abc"},
      {"", 10, "abc\x7f\x08x\r", 13, "ax"},     // DEL and BS both erase
      {"", 3, "abcd", 13, "abc"},               // a full line ends as Enter
      {"ab", 10, "c\x1b", 27, "abc"},
      {"", 10, "ab\x1a", 26, "ab"},
      {"", 10, "a\x1b[A", 0, "a"},              // a cursor key ends it
      {"", 10, "\x08\r", 13, ""},               // BS on an empty text
  };
  for (auto& c : cases) {
    kit::Caller caller;
    caller.Type(c.typed);
    std::string text = c.start;
    gDoor.ExtKey = 0;
    EXPECT_EQ(InputLine(text, c.max), c.ret) << c.typed;
    EXPECT_EQ(text, c.text) << c.typed;
  }
}

TEST_F(KeysTest, InputLineEchoes) {
  kit::Caller caller;
  caller.Type("ab\x08\r");
  std::string text = "x";
  InputLine(text, 10);
  EXPECT_EQ(caller.Sent(), "xab\b \b");
}

TEST_F(KeysTest, InputLineOnePassCases) {
  kit::Caller caller;
  std::string full = "abc";
  EXPECT_EQ(InputLine(full, 3), 0);     // already at max, nothing waiting: one pass
  std::string empty;
  EXPECT_EQ(InputLine(empty, 0), 0);    // max 0: one pass
  TermPushKey(PcKey{'q', 0});
  EXPECT_EQ(InputLine(full, 2), 'q');   // max below the length: the length; the key read is returned
  EXPECT_EQ(full, "abc");
}

TEST_F(KeysTest, InputLinePgUpAddsASpace) {
  kit::Caller caller;
  TermPushKey(PcKey{'a', 0});
  TermPushKey(PcKey{0, kScanPgUp});
  TermPushKey(PcKey{'b', 0});
  TermPushKey(PcKey{'\r', 0});
  std::string text;
  EXPECT_EQ(InputLine(text, 20), 13);
  EXPECT_EQ(text, "a b");
  EXPECT_EQ(gDoor.TimeLeft, 31);
}

TEST_F(KeysTest, WaitsBlockInsteadOfSpinning) {
  struct Case {
    const char* name;
    std::function<void()> wait;
  } cases[] = {
      {"WaitForEnter", [] { WaitForEnter(); }},
      {"WaitForKeyIn", [] { WaitForKeyIn(MakeKeySet("\r")); }},
      {"InputText", [] { std::string t; InputText(t, 10); }},
      {"InputLine", [] { std::string t; InputLine(t, 10); }},
  };
  for (auto& c : cases) {
    kit::Caller caller;
    std::thread t = TypeLater(caller, "\r", 300);
    auto c0 = std::clock();
    c.wait();
    t.join();
    EXPECT_LT(double(std::clock() - c0) / CLOCKS_PER_SEC, 0.03) << c.name;
  }
}

TEST_F(KeysTest, InputTextEndsOnlyWithEnter) {
  kit::Caller caller;
  caller.Type("a\x1b" "b\x1a\x1b[Ac~\x7f" "d" "\x01" "ef\r");
  std::string text = "old";
  InputText(text, 4);
  // ESC with what follows is dropped, Ctrl-Z and control bytes ignored, BS erases; full at 4.
  EXPECT_EQ(text, "acde");
}

TEST_F(KeysTest, WaitForKeyInUpperCasesAndKeepsHotKeys) {
  kit::Caller caller;
  TermPushKey(PcKey{0, kScanF1 + 1});
  TermPushKey(PcKey{'x', 0});
  TermPushKey(PcKey{'y', 0});
  EXPECT_EQ(WaitForKeyIn(MakeKeySet("Y")), 'Y');
  EXPECT_EQ(gDoor.StatusPage, 2);
  TermPushKey(PcKey{0, kScanF1});
  std::thread t = TypeLater(caller, "\r", 50);
  WaitForEnter();
  t.join();
  EXPECT_EQ(gDoor.StatusPage, 1);
}

TEST_F(KeysTest, CarrierLossWhileWaitingEndsWithZero) {
  EXPECT_EQ(kit::ExitCodeOf([] {
              kit::Caller caller;
              caller.HangUp();
              WaitForEnter();
            }),
            0);
}

}  // namespace
