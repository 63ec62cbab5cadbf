// The real door with a remote caller on a pty and the sysop in a real
// terminal (tmux): the caller pages, the sysop takes the chat with C, both
// type, both screens show the same two halves (also after a scroll and a word
// wrap), the caller's ESC does nothing and the sysop's ESC ends the chat and
// brings the menu back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "support/ptyprocess.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

constexpr int kWaitMs = 15000;

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string Plain(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
    } else {
      r.push_back(s[i]);
    }
  }
  return r;
}

// The caller's side: the master of the pty the door has as its link.
struct CallerPty {
  int master = -1, slave = -1;
  std::string out;   // every byte the door sent to the caller

  bool Open() {
    winsize ws{25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return false;
    // Not inherited by the tmux server: closing the master must hang up.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    return true;
  }
  ~CallerPty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  std::string SlavePath() const { return ttyname(slave); }
  void Pump(int waitMs) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<size_t>(n));
  }
  bool ReadUntil(const std::string& pattern, size_t from = 0) {
    int64_t end = NowMs() + kWaitMs;
    while (out.find(pattern, from) == std::string::npos) {
      if (NowMs() >= end) return false;
      Pump(50);
    }
    return true;
  }
  // The same on the text with the ANSI sequences taken out (the chat places
  // the cursor before every key).
  bool ReadTextUntil(const std::string& pattern, size_t from) {
    int64_t end = NowMs() + kWaitMs;
    while (Plain(out.substr(from)).find(pattern) == std::string::npos) {
      if (NowMs() >= end) return false;
      Pump(50);
    }
    return true;
  }
  void Drain(int ms) {
    int64_t end = NowMs() + ms;
    while (NowMs() < end) Pump(20);
  }
  bool Type(const std::string& s) { return write(master, s.data(), s.size()) == static_cast<ssize_t>(s.size()); }
};

// The caller's screen: the bytes replayed by a VT emulator (pyte) as an
// ANSI-BBS terminal, which homes the cursor on ESC[2J.
std::vector<std::string> RenderCaller(const TempDir& dir, const std::string& bytes) {
  WriteTextFile(dir.File("caller.bin"), bytes);
  const std::string script =
      "import sys, pyte\n"
      "data = open(sys.argv[1], 'rb').read().decode('cp437')\n"
      "data = data.replace('\\x1b[2J', '\\x1b[2J\\x1b[H')\n"
      "screen = pyte.Screen(80, 25)\n"
      "pyte.Stream(screen).feed(data)\n"
      "for line in screen.display: print(line.rstrip())\n";
  WriteTextFile(dir.File("render.py"), script);
  int rc = -1;
  std::string text = RunCapture({"/usr/bin/python3", dir.File("render.py"), dir.File("caller.bin")}, &rc);
  EXPECT_EQ(rc, 0);
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  rows.resize(25);
  return rows;
}

std::vector<std::string> PaneRows(Tmux& t) {
  std::vector<std::string> rows;
  std::istringstream in(t.Capture());
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(line);
  }
  rows.resize(25);
  return rows;
}

// ORVEL.CFG, DORINFO1.DEF and the door in one directory; paging hours given.
void WriteDoorFiles(const TempDir& dir, int startH = 0, int startM = 0, int endH = 24, int endM = 0) {
  SetDefaults();
  gConfig.LogFile.Set(dir.File("orvel.log"));
  gConfig.PageStartHour = static_cast<uint8_t>(startH);
  gConfig.PageStartMinute = static_cast<uint8_t>(startM);
  gConfig.PageEndHour = static_cast<uint8_t>(endH);   // 24:00 by default: all day, whatever the time
  gConfig.PageEndMinute = static_cast<uint8_t>(endM);
  gConfig.SetPageDuration(30);
  std::string cfg(reinterpret_cast<const char*>(&gConfig), sizeof gConfig);
  ASSERT_TRUE(WriteTextFile(dir.File("orvel.cfg"), cfg));
  ASSERT_TRUE(WriteTextFile(dir.File("dorinfo1.def"),
                            "Test BBS\r\nBIG\r\nCHIEF\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nNight\r\nOwl\r\n"
                            "Springfield\r\n1\r\n10\r\n60\r\n"));
  ASSERT_TRUE(CopyFile(std::string(ORVEL_BUILD_DIR) + "/orvel", dir.File("orvel")));
}

// Starts the door with the caller pty as its link and tmux as the sysop's screen.
void StartDoor(Tmux& sysop, const TempDir& dir, const CallerPty& caller) {
  const std::string slave = caller.SlavePath();
  ASSERT_TRUE(sysop.Start("cd " + ShellQuote(dir.path) + " && ./orvel <" + ShellQuote(slave) + " >" +
                          ShellQuote(slave) + " 2>" + ShellQuote(dir.File("stderr.txt"))));
}

TEST(ChatPagingE2E, CallerPagesSysopChatsBothScreensAgree) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteDoorFiles(dir));
  CallerPty caller;
  ASSERT_TRUE(caller.Open());
  Tmux sysop;
  StartDoor(sysop, dir, caller);

  if (!caller.ReadUntil("Yell Sysop")) {
    std::string err;
    ReadTextFile(dir.File("stderr.txt"), err);
    FAIL() << "no menu; caller saw: " << caller.out << "\nsysop screen:\n" << sysop.Capture() << "\nstderr: " << err;
  }
  ASSERT_TRUE(caller.Type("Y"));
  ASSERT_TRUE(caller.ReadUntil("Reason for Chat :"));
  ASSERT_TRUE(caller.Type("need some help\r"));
  ASSERT_TRUE(caller.ReadUntil("Paging the Sysop.."));
  ASSERT_TRUE(sysop.WaitFor("Press C to Chat or A to Abort", kWaitMs)) << sysop.Capture();
  EXPECT_TRUE(sysop.WaitFor("(CHAT)", kWaitMs));
  size_t paged = caller.out.size();
  ASSERT_TRUE(sysop.SendKeys({"c"}));
  const std::string helpBar = "Press Ctrl + R to re-draw screen and Ctrl + W to clear your screen";
  ASSERT_TRUE(caller.ReadUntil(helpBar, paged));
  ASSERT_TRUE(sysop.WaitFor(helpBar, kWaitMs));

  // The sysop types, then the caller; the caller's ESC does not end the chat.
  size_t chat = caller.out.size();
  ASSERT_TRUE(sysop.SendText("hello caller"));
  ASSERT_TRUE(caller.ReadTextUntil("hello caller", chat));
  ASSERT_TRUE(caller.Type("hi sysop"));
  ASSERT_TRUE(sysop.WaitFor("hi sysop", kWaitMs));
  ASSERT_TRUE(caller.Type("\x1b"));
  ASSERT_TRUE(caller.Type("!"));
  ASSERT_TRUE(sysop.WaitFor("hi sysop!", kWaitMs)) << sysop.Capture();
  // The caller's screen is compared whole: its own echo must be in first.
  ASSERT_TRUE(caller.ReadTextUntil("hi sysop!", chat));
  caller.Drain(50);

  std::vector<std::string> seen = RenderCaller(dir, caller.out);
  std::vector<std::string> pane = PaneRows(sysop);
  EXPECT_EQ(seen[0], " Big Chief");
  EXPECT_EQ(seen[1], "hello caller");
  EXPECT_EQ(seen[11], " Night Owl");
  EXPECT_EQ(seen[12], "hi sysop!");
  EXPECT_EQ(seen[22], helpBar);
  for (int row = 0; row < 23; ++row) EXPECT_EQ(pane[row], seen[row]) << "row " << row + 1;

  // The sysop's ESC ends the chat; the menu comes back.
  size_t beforeEnd = caller.out.size();
  ASSERT_TRUE(sysop.SendKeys({"Escape"}));
  ASSERT_TRUE(caller.ReadUntil("Chat mode ended.", beforeEnd));
  size_t ended = caller.out.find("Chat mode ended.", beforeEnd);
  ASSERT_TRUE(caller.ReadUntil("Yell Sysop", ended));
  ASSERT_TRUE(sysop.WaitFor("Yell Sysop", kWaitMs));

  ASSERT_TRUE(caller.Type("Q"));
  int status = -1;
  ASSERT_TRUE(sysop.WaitExit(kWaitMs, &status));
  EXPECT_EQ(status, 0);

  std::string log;
  ASSERT_TRUE(ReadTextFile(dir.File("orvel.log"), log));
  size_t request = log.find(" >  User want to chat with sysop\r\n");
  size_t reason = log.find(" >  Reason:need some help\r\n");
  size_t chats = log.find(" >  Sysop Chats with user\r\n");
  size_t endChat = log.find(" >  Sysop Ended Chat\r\n");
  ASSERT_NE(request, std::string::npos) << log;
  ASSERT_NE(reason, std::string::npos) << log;
  ASSERT_NE(chats, std::string::npos) << log;
  ASSERT_NE(endChat, std::string::npos) << log;
  EXPECT_LT(request, reason);
  EXPECT_LT(reason, chats);
  EXPECT_LT(chats, endChat);
}

// Polls `rows()` until `ok` holds for them (or the wait is over); the last rows seen.
template <typename Rows, typename Ok>
std::vector<std::string> RowsOnceThey(Rows rows, Ok ok, int pauseMs) {
  int64_t end = NowMs() + kWaitMs;
  std::vector<std::string> r = rows();
  while (!ok(r) && NowMs() < end) {
    struct timespec ts{0, pauseMs * 1000000L};
    nanosleep(&ts, nullptr);
    r = rows();
  }
  return r;
}

// Scrolling and word wrap in the real chat, on both screens: a word with no
// space on the sysop area's last row scrolls the area so the last five lines
// stay (rows 7-11 move to 2-6) and typing goes on at row 7; the caller's word
// that crosses column 80 moves whole to the next row.
TEST(ChatPagingE2E, LongWordScrollsAndCrossingWordWrapsOnBothScreens) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteDoorFiles(dir));
  CallerPty caller;
  ASSERT_TRUE(caller.Open());
  Tmux sysop;
  StartDoor(sysop, dir, caller);
  ASSERT_TRUE(caller.ReadUntil("Yell Sysop"));
  ASSERT_TRUE(sysop.WaitFor("Yell Sysop", kWaitMs));
  ASSERT_TRUE(sysop.SendKeys({"M-c"}));
  const std::string helpBar = "Press Ctrl + R to re-draw screen and Ctrl + W to clear your screen";
  ASSERT_TRUE(caller.ReadUntil(helpBar));
  ASSERT_TRUE(sysop.WaitFor(helpBar, kWaitMs));

  // Rows 2..10 get a short line each, then 80 characters fill row 11.
  for (int row = 2; row <= 10; ++row) {
    ASSERT_TRUE(sysop.SendText("row" + std::to_string(row)));
    ASSERT_TRUE(sysop.SendKeys({"Enter"}));
  }
  const std::string word(80, 'x');
  ASSERT_TRUE(sysop.SendText(word));
  ASSERT_TRUE(sysop.SendText("y"));
  auto sysopScrolled = [&](const std::vector<std::string>& r) { return r[5] == word && r[6] == "y"; };
  std::vector<std::string> pane = RowsOnceThey([&] { return PaneRows(sysop); }, sysopScrolled, 50);
  ASSERT_TRUE(sysopScrolled(pane)) << sysop.Capture();

  // The caller's "world" would cross column 80 of row 13.
  const std::string lead(69, '.');
  ASSERT_TRUE(caller.Type(lead + " hello world"));
  auto callerWrapped = [&](const std::vector<std::string>& r) {
    return sysopScrolled(r) && r[12] == lead + " hello" && r[13] == "world";
  };
  pane = RowsOnceThey([&] { return PaneRows(sysop); }, callerWrapped, 50);
  std::vector<std::string> seen = RowsOnceThey(
      [&] {
        caller.Drain(100);
        return RenderCaller(dir, caller.out);
      },
      callerWrapped, 0);

  for (const auto* screen : {&seen, &pane}) {
    const std::vector<std::string>& r = *screen;
    SCOPED_TRACE(screen == &seen ? "caller's screen" : "sysop's screen");
    EXPECT_EQ(r[0], " Big Chief");
    for (int row = 2; row <= 5; ++row) EXPECT_EQ(r[row - 1], "row" + std::to_string(row + 5)) << "row " << row;
    EXPECT_EQ(r[5], word) << "row 6";
    EXPECT_EQ(r[6], "y") << "row 7";
    for (int row = 8; row <= 11; ++row) EXPECT_EQ(r[row - 1], "") << "row " << row;
    EXPECT_EQ(r[11], " Night Owl");
    EXPECT_EQ(r[12], lead + " hello") << "row 13";
    EXPECT_EQ(r[13], "world") << "row 14";
    EXPECT_EQ(r[22], helpBar);
  }

  ASSERT_TRUE(sysop.SendKeys({"Escape"}));
  ASSERT_TRUE(caller.ReadUntil("Chat mode ended."));
  ASSERT_TRUE(caller.Type("\r"));
  ASSERT_TRUE(caller.ReadUntil("Yell Sysop", caller.out.find("Chat mode ended.")));
  ASSERT_TRUE(caller.Type("Q"));
  int status = -1;
  ASSERT_TRUE(sysop.WaitExit(kWaitMs, &status));
  EXPECT_EQ(status, 0);
}

// Alt-C at the menu prompt starts the chat; Alt-A (the Scroll Lock stand-in)
// makes the sysop away: a page is refused after the reason and still logged.
TEST(ChatPagingE2E, AltCAtTheMenuAndSysopAway) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteDoorFiles(dir));
  CallerPty caller;
  ASSERT_TRUE(caller.Open());
  Tmux sysop;
  StartDoor(sysop, dir, caller);
  ASSERT_TRUE(caller.ReadUntil("Yell Sysop"));
  ASSERT_TRUE(sysop.WaitFor("Yell Sysop", kWaitMs));

  size_t menu = caller.out.size();
  ASSERT_TRUE(sysop.SendKeys({"M-c"}));
  ASSERT_TRUE(caller.ReadUntil("Press Ctrl + R to re-draw screen", menu));
  ASSERT_TRUE(sysop.SendText("just me"));
  ASSERT_TRUE(caller.ReadTextUntil("just me", menu));
  size_t typed = caller.out.size();
  ASSERT_TRUE(sysop.SendKeys({"Escape"}));
  ASSERT_TRUE(caller.ReadUntil("Chat mode ended.", typed));
  ASSERT_TRUE(caller.Type("\r"));                  // ENTER shows the menu again
  ASSERT_TRUE(caller.ReadUntil("Yell Sysop", typed));

  // The sysop's keys are taken in order: once F2's status page shows, Alt-A
  // has been taken too.
  ASSERT_TRUE(sysop.SendKeys({"M-a", "F2"}));
  ASSERT_TRUE(sysop.WaitFor("Sysop Name : Big Chief", kWaitMs)) << sysop.Capture();
  size_t away = caller.out.size();
  ASSERT_TRUE(caller.Type("Y"));
  ASSERT_TRUE(caller.ReadUntil("Reason for Chat :", away));
  ASSERT_TRUE(caller.Type("anyone there\r"));
  ASSERT_TRUE(caller.ReadUntil("Sysop is currently not available", away));
  EXPECT_EQ(caller.out.find("Paging the Sysop", away), std::string::npos);
  ASSERT_TRUE(caller.Type("\r"));
  ASSERT_TRUE(caller.ReadUntil("Yell Sysop", caller.out.find("Sysop is currently not available", away)));
  ASSERT_TRUE(caller.Type("Q"));
  int status = -1;
  ASSERT_TRUE(sysop.WaitExit(kWaitMs, &status));
  EXPECT_EQ(status, 0);

  std::string log;
  ASSERT_TRUE(ReadTextFile(dir.File("orvel.log"), log));
  EXPECT_NE(log.find(" >  User want to chat with sysop\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" >  Reason:anyone there\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Sysop Chats"), std::string::npos) << log;
}

// The caller hangs up in the middle of the chat: the door ends with code 0.
TEST(ChatPagingE2E, CarrierLossEndsTheChat) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteDoorFiles(dir));
  CallerPty caller;
  ASSERT_TRUE(caller.Open());
  Tmux sysop;
  StartDoor(sysop, dir, caller);
  ASSERT_TRUE(caller.ReadUntil("Yell Sysop"));
  ASSERT_TRUE(sysop.WaitFor("Yell Sysop", kWaitMs));
  ASSERT_TRUE(sysop.SendKeys({"M-c"}));
  ASSERT_TRUE(caller.ReadUntil("Press Ctrl + R to re-draw screen"));
  ASSERT_TRUE(sysop.WaitFor("Press Ctrl + R to re-draw screen", kWaitMs));
  close(caller.master);
  caller.master = -1;
  int status = -1;
  ASSERT_TRUE(sysop.WaitExit(kWaitMs, &status)) << sysop.Capture();
  EXPECT_EQ(status, 0);
}

// Paging hours 8:00 to 22:30 on the real door, its clock set by libfaketime.
TEST(ChatPagingE2E, PagingHoursOnTheWallClock) {
  const std::string faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  if (access(faketime.c_str(), R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed";
  struct Case {
    const char* at;
    bool allowed;
  };
  for (Case c : {Case{"@2026-03-01 22:30:05", true}, Case{"@2026-03-01 22:31:00", false},
                 Case{"@2026-03-01 07:59:30", false}}) {
    SCOPED_TRACE(c.at);
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteDoorFiles(dir, 8, 0, 22, 30));
    PtyProcess door;
    PtyOptions o;
    o.cwd = dir.path;
    // The sanitizer runtime accepts a preloaded library that comes first.
    o.env = {"LD_PRELOAD=" + faketime, std::string("FAKETIME=") + c.at, "ASAN_OPTIONS=verify_asan_link_order=0"};
    ASSERT_TRUE(PtySpawn(door, {dir.File("orvel")}, o));
    ASSERT_TRUE(PtyReadUntil(door, "Yell Sysop", kWaitMs)) << door.callerOut;
    size_t menu = door.callerOut.size();
    ASSERT_TRUE(PtyWrite(door, "Y"));
    const char* expected = c.allowed ? "Reason for Chat :" : "Sysop Is not available at this moment";
    ASSERT_TRUE(PtyReadUntil(door, expected, kWaitMs, menu)) << door.callerOut.substr(menu);
    std::string log;
    ASSERT_TRUE(ReadTextFile(dir.File("orvel.log"), log));
    EXPECT_EQ(log.find("User tried to page sysop outside paging hours") == std::string::npos, c.allowed) << log;
    PtyHangUp(door);
    EXPECT_TRUE(PtyWaitExit(door, kWaitMs));
  }
}

}  // namespace
