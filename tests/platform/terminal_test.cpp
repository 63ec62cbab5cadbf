// The local terminal on a real pty: raw mode and its restore, painting, keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/keydecoder.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/runerror.h"
#include "platform/terminal.h"

namespace {

// Everything the master can read within `waitMs` of quiet.
std::string Drain(int fd, int waitMs = 100) {
  std::string s;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN)) return s;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return s;
    s.append(buf, static_cast<size_t>(n));
  }
}

// Waits (in poll, up to 5 s) until the local terminal has a key.
bool WaitKey() {
  for (int i = 0; i < 500; ++i) {
    if (TermKeyWaiting()) return true;
    pollfd p{gTerm.inFd, POLLIN, 0};
    poll(&p, 1, 10);
  }
  return false;
}

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

struct TerminalTest : ::testing::Test {
  int master = -1, slave = -1;
  termios cooked{};
  void SetUp() override {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(tcgetattr(slave, &cooked), 0);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    PcReset();
  }
  void TearDown() override {
    TermClose();
    gTermExtraPaint = nullptr;
    close(master);
    close(slave);
  }
};

TEST_F(TerminalTest, RawModeSetAndRestored) {
  ASSERT_TRUE(TermOpenFd(slave, slave));
  EXPECT_TRUE(gTerm.present);
  EXPECT_TRUE(gTerm.rawMode);
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_TRUE(Contains(Drain(master), "\x1b[?7l"));

  PcWrite("Hello \xC9\xCD\xBB");
  TermPaint(true);
  std::string painted = Drain(master);
  EXPECT_TRUE(Contains(painted, "Hello \u2554\u2550\u2557"));
  TermPaint(true);
  EXPECT_EQ(Drain(master, 30), "");  // nothing changed, nothing sent

  PcWrite(" last words");
  TermClose();
  std::string left = Drain(master);
  EXPECT_TRUE(Contains(left, "last words"));  // the last picture is painted first
  EXPECT_TRUE(Contains(left, "\x1b[0m"));
  EXPECT_TRUE(Contains(left, "\x1b[?25h"));
  EXPECT_TRUE(Contains(left, "\x1b[?7h"));
  EXPECT_TRUE(Contains(left, "\x1b[1H\r\n"));   // a new line below the cursor's row 1
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_EQ(t.c_lflag, cooked.c_lflag);
  EXPECT_EQ(t.c_iflag, cooked.c_iflag);
  EXPECT_EQ(t.c_oflag, cooked.c_oflag);
  EXPECT_FALSE(gTerm.present);
}

// The terminal is left on the line after the program's cursor, as a DOS
// prompt would follow the program; from the bottom row it scrolls.
TEST_F(TerminalTest, RestoreStartsTheLineAfterTheProgramsCursor) {
  struct Case {
    int row;
    const char* tail;
  } cases[] = {{5, "\x1b[5H\r\n"}, {24, "\x1b[24H\r\n"}, {25, "\x1b[25H\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    PcReset();
    ASSERT_TRUE(TermOpenFd(slave, slave));
    PcGotoXY(7, c.row);
    TermClose();
    std::string left = Drain(master);
    ASSERT_GE(left.size(), std::string(c.tail).size());
    EXPECT_EQ(left.substr(left.size() - std::string(c.tail).size()), c.tail);
  }
}

TEST_F(TerminalTest, SuspendAndResumeForAChild) {
  ASSERT_TRUE(TermOpenFd(slave, slave));
  TermPaint(true);
  Drain(master);
  PcGotoXY(5, 7);
  TermSuspend();
  EXPECT_TRUE(Contains(Drain(master), "\x1b[?25h\x1b[?7h\x1b[7;5H"));
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_EQ(t.c_lflag, cooked.c_lflag);
  TermResume();
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  std::string again = Drain(master);
  EXPECT_TRUE(Contains(again, "\x1b[2J"));  // full repaint
  EXPECT_GT(again.size(), 2000u);
}

TEST_F(TerminalTest, KeysAreReadAndDecoded) {
  ASSERT_TRUE(TermOpenFd(slave, slave));
  EXPECT_FALSE(TermKeyWaiting());
  EXPECT_EQ(TermReadKey(), PcKey{});
  ASSERT_EQ(write(master, "\x1b[Ax\x1bOP\r\n\x7f", 10), 10);
  ASSERT_TRUE(WaitKey());
  const PcKey want[] = {{0, kScanUp}, {'x', 0}, {0, kScanF1}, {13, 0}, {8, 0}};
  for (const PcKey& k : want) {
    ASSERT_TRUE(WaitKey());
    EXPECT_EQ(TermReadKey(), k);
  }
  EXPECT_FALSE(TermKeyWaiting());

  // A lone ESC comes out once its pause is over.
  ASSERT_EQ(write(master, "\x1b", 1), 1);
  int64_t start = MonotonicMs();
  ASSERT_TRUE(WaitKey());
  EXPECT_GE(MonotonicMs() - start, kLoneEscTimeoutMs - 1);
  EXPECT_EQ(TermReadKey(), (PcKey{27, 0}));

  TermPushKey(PcKey{0, kScanAltC});
  EXPECT_TRUE(TermKeyWaiting());
  EXPECT_EQ(TermReadKey(), (PcKey{0, kScanAltC}));
}

TEST_F(TerminalTest, BellAwaySwitchAndExtraPaint) {
  ASSERT_TRUE(TermOpenFd(slave, slave));
  Drain(master);
  TermBeep(500, 0);
  EXPECT_EQ(Drain(master), "\a");
  PcWriteChar(7);
  EXPECT_EQ(Drain(master), "\a");

  bool away = TermScrollLock();  // a pty is no Linux console: the stand-in toggle
  TermToggleAway();
  EXPECT_NE(TermScrollLock(), away);
  TermToggleAway();
  EXPECT_EQ(TermScrollLock(), away);

  static int calls;
  static bool lastForce;
  calls = 0;
  gTermExtraPaint = [](bool force) {
    ++calls;
    lastForce = force;
  };
  TermPaint(true);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(lastForce);
  TermClose();
  TermPaint(false);  // also without a local terminal
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(lastForce);
}

// A tone with a silence (the ANSI text's bell): rung before anything is
// painted, then the output goes out on both sides before the silence.
TEST_F(TerminalTest, ToneWithSilenceRingsThenFlushesBothSides) {
  ASSERT_TRUE(TermOpenFd(slave, slave));
  Drain(master);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  LinkOpen(sv[1], sv[1]);
  LinkSendStr("to the caller");
  PcWrite("on screen");
  int64_t start = MonotonicMs();
  TermBeep(500, 0, 40);
  EXPECT_GE(MonotonicMs() - start, 39);
  std::string local = Drain(master);
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(local[0], '\a');
  EXPECT_TRUE(Contains(local, "on screen"));
  char buf[64];
  ssize_t n = recv(sv[0], buf, sizeof buf, MSG_DONTWAIT);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "to the caller");
  LinkClose();
  close(sv[0]);
  close(sv[1]);
}

TEST_F(TerminalTest, GlyphsOnlyOnUtf8) {
  ASSERT_TRUE(TermOpenFd(slave, slave));
  TermLoadGlyphs(true);
  EXPECT_TRUE(TermGlyphsLoaded());
  PcPutCell(1, 1, 0x02, 7);
  TermPaint(true);
  EXPECT_TRUE(Contains(Drain(master), "\u00A9"));
  TermClose();
  setenv("LANG", "en_US.ISO-8859-1", 1);
  ASSERT_TRUE(TermOpenFd(slave, slave));
  EXPECT_FALSE(gTerm.renderer.utf8);
  TermLoadGlyphs(true);
  EXPECT_FALSE(TermGlyphsLoaded());
}

// Both ways out of a program: ExitProgram (hooks) and a plain exit (main returning).
TEST_F(TerminalTest, ExitPathsRestoreTheTerminal) {
  for (bool viaExitProgram : {true, false}) {
    SCOPED_TRACE(viaExitProgram ? "ExitProgram" : "exit");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      TermOpenFd(slave, slave);
      PcWrite("bye");
      if (viaExitProgram) ExitProgram(3);
      exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), viaExitProgram ? 3 : 4);
    std::string out = Drain(master);
    EXPECT_TRUE(Contains(out, "bye"));
    EXPECT_TRUE(Contains(out, "\x1b[?25h"));
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(t.c_lflag, cooked.c_lflag);
  }
}

// The door's link is its controlling terminal: no local terminal (headless);
// another terminal as the link leaves /dev/tty to the sysop.
TEST_F(TerminalTest, HeadlessWhenTheLinkIsTheControllingTerminal) {
  int otherMaster = -1, otherSlave = -1;
  ASSERT_EQ(openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(10);
    if (TermOpen(slave)) _exit(11);
    if (!TermOpen(otherSlave)) _exit(12);
    TermClose();
    if (!TermOpen(-1)) _exit(13);
    TermClose();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(otherMaster);
  close(otherSlave);
}

}  // namespace

namespace {

// A program with a screen of its own (the door): the alternate screen while it
// runs and for its children none; at the end the terminal's own screen is
// back, with the kept lines written on it, in the locale's encoding.
TEST_F(TerminalTest, OwnScreenGoesAtTheEndAndKeptLinesFollow) {
  struct Case {
    const char* lang;
    const char* kept;
  } cases[] = {{"C.UTF-8", "\u25A0 ORVEL.CFG not found !\r\n"}, {"C", "* ORVEL.CFG not found !\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    gTermOwnScreen = true;
    ASSERT_TRUE(TermOpenFd(slave, slave));
    gTermOwnScreen = false;
    EXPECT_TRUE(Contains(Drain(master), "\x1b[?1049h"));
    PcWrite("the door's screen");
    TermSuspend();
    EXPECT_TRUE(Contains(Drain(master), "\x1b[?1049l")) << "a child runs on the normal screen";
    TermResume();
    EXPECT_TRUE(Contains(Drain(master), "\x1b[?1049h"));
    TermKeepAfterEnd("\xFE ORVEL.CFG not found !");
    TermClose();
    std::string left = Drain(master);
    size_t back = left.find("\x1b[?1049l");
    ASSERT_NE(back, std::string::npos) << left;
    EXPECT_EQ(left.substr(back + 8), c.kept) << "the kept line comes last, on the normal screen";
  }
}

TEST(LocaleText, Cp437InTheLocalesEncoding) {
  struct Case {
    const char* lang;
    std::string in, out;
  } cases[] = {
      {"C.UTF-8", "\xFE ok \xDA\xC4\xBF \x82", "\u25A0 ok \u250C\u2500\u2510 \u00E9"},
      {"en_US.UTF-8", "plain", "plain"},
      {"C", "\xFE ok \xDA\xC4\xBF\xB3\xCD \x82", "* ok +-+|- ?"},
  };
  for (const Case& c : cases) {
    setenv("LANG", c.lang, 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    EXPECT_EQ(Cp437ToLocaleText(c.in), c.out) << c.lang;
  }
}

}  // namespace

namespace {

// A run-time error on the door's own screen: after the restore the message
// stands on the terminal's normal screen, file name as it is.
TEST_F(TerminalTest, RunTimeErrorIsReadableAfterTheRestore) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    gTermOwnScreen = true;
    TermOpenFd(slave, slave);
    RunTimeError(kDosWriteError, "Write", "/tmp/n\xC3\xA4me.ANS", ENOSPC);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kDosWriteError);
  std::string out = Drain(master);
  size_t back = out.find("\x1b[?1049l");
  ASSERT_NE(back, std::string::npos) << out;
  EXPECT_NE(out.find("Runtime error 101: Write /tmp/n\xC3\xA4me.ANS: ", back), std::string::npos) << out;
}

}  // namespace
