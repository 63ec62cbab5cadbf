// ShowFile: choosing the .ANS/.ASC file, the control codes (also a code pair
// split by a 10-byte block edge), stop keys and the not-found line.
#include "doorkit/showfile.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "kitfixture.h"
#include "support/tempdir.h"

namespace {

class ShowFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  KeySet enter = MakeKeySet("\r");
  uint8_t key = 'k';
  void SetUp() override {
    kit::ResetKit();
    kit::SetSampleCaller();
  }
  std::string Put(const std::string& name, const std::string& data) {
    EXPECT_TRUE(WriteTextFile(dir.File(name), data));
    return dir.File(name);
  }
  std::string Base(const std::string& name) { return dir.File(name); }
};

TEST_F(ShowFileTest, SendsRawAndRendersLocally) {
  kit::Caller caller;
  std::string data = "\x1b[1;33mHello\x1b[0m\r\nWorld";
  Put("MENU.ANS", data);
  ShowFile(Base("menu.txt"), enter, key);
  EXPECT_EQ(caller.Sent(), data);
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 6), "Hello ");
  EXPECT_EQ(PcGetCell(1, 1).attr, 0x0E);
  EXPECT_EQ(kit::ScreenRow(2).substr(0, 5), "World");
  EXPECT_EQ(key, 'k');
  EXPECT_FALSE(gDoor.RemoteOnly);
}

TEST_F(ShowFileTest, ControlCodes) {
  struct Case {
    std::string file;
    std::string sent;
  } cases[] = {
      {"<\x06" "A>", "<Night Owl>"},
      {"<\x06" "b>", "<Springfield>"},
      {"<\x06" "O>", "<10>"},
      {"<\x06" "w>", "<Night>"},
      {"<\x0b" "o>", "<47>"},
      {"<\x0b" "R>", "<2400>"},
      {"<\x06" "x>", "<x>"},           // unknown pair: the code vanishes, the letter shows
      {"<\x0b" "A>", "<A>"},
      {"<\x17>", "<>"},                // Ctrl-W pauses and is not shown
      // The code is the 10th byte: its letter comes from the next block.
      {"123456789\x06" "A!", "123456789Night Owl!"},
      {"12345678\x0b" "O" "!", "12345678" "47!"},
  };
  for (auto& c : cases) {
    kit::Caller caller;
    Put("S.ANS", c.file);
    ShowFile(Base("S"), enter, key);
    EXPECT_EQ(caller.Sent(), c.sent);
  }
}

TEST_F(ShowFileTest, CtrlAWaitsForEnter) {
  kit::Caller caller;
  Put("S.ANS", "one\x01two");
  gDoor.CtrlASeen = false;
  auto t0 = std::chrono::steady_clock::now();   // before the typist starts: it may run first
  std::thread t([fd = caller.peer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ssize_t r = write(fd, "x\r", 2);
    (void)r;
  });
  ShowFile(Base("S"), enter, key);
  t.join();
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));
  EXPECT_TRUE(gDoor.CtrlASeen);
  EXPECT_EQ(caller.Sent(), "onetwo");
  EXPECT_EQ(key, 'k');   // the Enter was the wait's, not a stop key
}

// A hot key during a wait before the file's first shown byte: what it writes
// shows on both sides, as anywhere else.
TEST_F(ShowFileTest, ShellDuringAWaitAtTheStartShowsOnBothSides) {
  const char* old = std::getenv("COMSPEC");
  std::string saved = old ? old : "";
  ASSERT_EQ(setenv("COMSPEC", "/bin/true", 1), 0);
  kit::Caller caller;
  Put("S.ANS", "\x01" "end");
  TermPushKey(PcKey{0, kScanAltJ});
  TermPushKey(PcKey{'\r', 0x1C});
  ShowFile(Base("S"), enter, key);
  if (old) setenv("COMSPEC", saved.c_str(), 1);
  else unsetenv("COMSPEC");
  const std::string returned = "Sysop has returned, thank you for waiting.";
  EXPECT_NE(caller.Sent().find(returned), std::string::npos);
  bool shown = false;
  for (int row = 1; row <= 24; ++row) shown = shown || kit::ScreenRow(row).find(returned) != std::string::npos;
  EXPECT_TRUE(shown);
}

TEST_F(ShowFileTest, StopKeyEndsAfterABlockOtherKeysAreSwallowed) {
  std::string data;
  for (int i = 0; i < 10; ++i) data += "0123456789";
  Put("S.ANS", data);
  {
    kit::Caller caller;
    caller.Type("\r");
    WaitForKeyEvent(1000);
    ShowFile(Base("S"), enter, key);
    EXPECT_EQ(key, '\r');
    EXPECT_EQ(caller.Sent(), "0123456789");
  }
  {
    kit::Caller caller;
    key = 'k';
    caller.Type("a");
    WaitForKeyEvent(1000);
    ShowFile(Base("S"), MakeKeySet("A"), key);   // a stop key is compared upper-cased
    EXPECT_EQ(key, 'A');
  }
  {
    kit::Caller caller;
    key = 'k';
    caller.Type("a");
    WaitForKeyEvent(1000);
    ShowFile(Base("S"), enter, key);
    EXPECT_EQ(key, 'k');
    EXPECT_EQ(caller.Sent(), data);
    WaitForKeyEvent(0);
    EXPECT_FALSE(KeyAvailable());   // the A was read and dropped
  }
}

// A key typed during a Ctrl-W pause is seen at the end of that block, not
// dozens of blocks later.
TEST_F(ShowFileTest, StopKeyDuringPausesEndsAtTheNextBlock) {
  std::string data;
  for (int i = 0; i < 40; ++i) data += "\x17" "012345678";
  Put("P.ANS", data);
  kit::Caller caller;
  int fd = caller.peer;
  std::thread typer([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ssize_t r = write(fd, "\r", 1);
    (void)r;
  });
  auto t0 = std::chrono::steady_clock::now();
  ShowFile(Base("P"), enter, key);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  typer.join();
  EXPECT_EQ(key, '\r');
  EXPECT_LT(ms, 4000);
  EXPECT_EQ(caller.Sent().size() % 9, 0u);
  EXPECT_LE(caller.Sent().size(), 4u * 9u);
}

TEST_F(ShowFileTest, AnsFallsBackToAscAndAsciiCallersNeverGetAns) {
  kit::Caller caller;
  Put("ONLY.ASC", "plain");
  ShowFile(Base("only.ans"), enter, key);
  EXPECT_EQ(caller.Sent(), "plain");
  Put("BOTH.ANS", "ansi");
  Put("BOTH.ASC", "ascii");
  gDoor.Ansi = false;
  ShowFile(Base("both"), enter, key);
  EXPECT_EQ(caller.Sent(), "ascii");
  Put("ANSONLY.ANS", "ansi");
  ShowFile(Base("ansonly"), enter, key);
  EXPECT_EQ(caller.Sent(), "");
}

TEST_F(ShowFileTest, DotInADirectoryIsNoExtension) {
  kit::Caller caller;
  ASSERT_EQ(mkdir(dir.File("my.bbs").c_str(), 0700), 0);
  Put("my.bbs/MENU.ANS", "menu");
  ShowFile(Base("my.bbs/menu"), enter, key);
  EXPECT_EQ(caller.Sent(), "menu");
}

TEST_F(ShowFileTest, NotFoundIsALocalLine) {
  kit::Caller caller;
  ShowFile(Base("nothing.txt"), enter, key);
  EXPECT_EQ(caller.Sent(), "");
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 7), "Error: ");
  EXPECT_NE(kit::ScreenRow(1).find("nothing.ASC not found"), std::string::npos);
  EXPECT_EQ(PcWhereY(), 2);
  ShowFile("", enter, key);   // an empty name does nothing
  EXPECT_EQ(PcWhereY(), 2);
}

TEST_F(ShowFileTest, TenByteFileAndEmptyFile) {
  kit::Caller caller;
  Put("TEN.ANS", "0123456789");
  ShowFile(Base("ten"), enter, key);
  EXPECT_EQ(caller.Sent(), "0123456789");
  Put("EMPTY.ANS", "");
  ShowFile(Base("empty"), enter, key);
  EXPECT_EQ(caller.Sent(), "");
}

// Random screens of ordinary bytes (other low control bytes, ESC, high bytes)
// with code pairs anywhere, also across block edges: the caller gets the file
// with each pair replaced, and the local screen shows that stream rendered.
TEST_F(ShowFileTest, RandomScreensKeepEveryByteInOrder) {
  const std::string pairs[][2] = {{"\x06" "A", "Night Owl"}, {"\x0b" "o", "47"}, {"\x06" "q", "q"}, {"\x06" "\x1b", "\x1b"}};
  uint32_t r = 5;
  auto next = [&r] { return r = r * 1103515245 + 12345, (r >> 16) & 0x7FFF; };
  for (int round = 0; round < 20; ++round) {
    std::string file, expected;
    while (file.size() < 3000) {
      unsigned k = next() % 64;
      if (k == 0) {
        const auto& p = pairs[next() % std::size(pairs)];
        file += p[0];
        expected += p[1];
        continue;
      }
      // Every byte but the control codes and BEL (whose local beep pauses).
      uint8_t b = static_cast<uint8_t>(k < 8 ? next() % 32 : 32 + next() % 224);
      if (b == 1 || b == 6 || b == 7 || b == 11 || b == 23) continue;
      file += static_cast<char>(b);
      expected += static_cast<char>(b);
    }
    kit::ResetKit();
    gDoor.Ansi = true;
    for (char c : expected) AnsiChar(static_cast<uint8_t>(c));
    PcScreen want = gScreen;
    SetUp();
    {
      kit::Caller caller;
      Put("R.ANS", file);
      ShowFile(Base("r"), enter, key);
      ASSERT_EQ(caller.Sent(), expected) << round;
    }
    ASSERT_TRUE(want.cells == gScreen.cells) << round;
    ASSERT_EQ(want.curX, gScreen.curX) << round;
    ASSERT_EQ(want.curY, gScreen.curY) << round;
  }
}

}  // namespace

namespace {

// A caller on a real pty hangs up in the middle of a long screen: the door
// ends with 0 well within a second.
TEST(ShowFilePty, CallerHangsUpMidScreen) {
  TempDir dir;
  std::string big;
  while (big.size() < (8u << 20)) big += "\x1b[1;33mA long screen line of text.\x1b[0m\r\n";
  ASSERT_TRUE(WriteTextFile(dir.File("BIG.ANS"), big));
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    kit::ResetKit();
    gDoor.Ansi = true;
    gDoor.Remote = true;
    gDrop.DropBaud = 38400;
    LinkOpen(slave, slave);
    uint8_t key = 0;
    ShowFile(dir.File("big"), MakeKeySet("\r"), key);
    _exit(99);
  }
  close(slave);
  // Read a little of the screen, then hang up.
  std::string got;
  char buf[4096];
  while (got.size() < 20000) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got.substr(0, 7), "\x1b[1;33m");
  EXPECT_NE(got.find("text.\x1b[0m\r\n\x1b[1;33m"), std::string::npos);   // raw mode: no CR added
  auto t0 = std::chrono::steady_clock::now();
  close(master);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(ms, 1000);
}

}  // namespace
