// The door with a remote caller on a pty and the sysop in a real terminal
// (tmux): the sysop's status-line pages, time keys and hang-up key.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "door/menu.h"
#include "support/doornode.h"
#include "support/tmux.h"

namespace {

constexpr const char* kFakeTimeLib = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

constexpr int kWait = 10000;

struct SysopTest : ::testing::Test {
  DoorNode node;
  std::unique_ptr<Tmux> tmux;
  int master = -1, slave = -1;
  std::string callerOut;

  // With all three standard descriptors moved to other files, nothing would
  // hold the pane's pty open across the exec; tmux would take the pane for
  // dead and hang it up. Descriptor 3 keeps it open, as the BBS's own
  // process keeps the sysop's terminal open under a real BBS.
  void SetUp() override {
    ASSERT_TRUE(node.Ready());
    ASSERT_TRUE(node.WriteConfig());
    ASSERT_TRUE(node.WriteDorinfo(true, 1, 60));
    Launch();
    ASSERT_TRUE(WaitCaller(BuiltInMenu())) << "the caller gets the menu byte for byte; stderr: " << Err()
                                           << "\nscreen:\n" << tmux->Capture();
  }
  void TearDown() override { Close(); }

  void Launch() {
    callerOut.clear();
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    // The slave stays open here while the door opens it by name (a pty whose
    // slave side everyone closed reads as hung up); neither end may leak into
    // tmux, whose server would keep the line up.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string slavePath = ttyname(slave);
    tmux = std::make_unique<Tmux>();
    // The pane's pty stays the door's controlling terminal: it is the sysop's.
    // The door's clock starts at second 5 of a minute (libfaketime, when it is
    // there), so no minute ends while a test counts the time keys.
    std::string clock = access(kFakeTimeLib, R_OK) == 0
                            ? std::string("env LD_PRELOAD=") + kFakeTimeLib +
                                  " 'FAKETIME=@2026-03-05 14:07:05' ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 "
                            : std::string();
    ASSERT_TRUE(tmux->Start("cd " + ShellQuote(node.nodeDir) + " && exec " + clock + ShellQuote(node.Door()) +
                            " 3</dev/tty <" + ShellQuote(slavePath) + " >" + ShellQuote(slavePath) + " 2>" +
                            ShellQuote(node.dir.File("stderr.txt"))));
  }
  void Close() {
    tmux.reset();
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    master = slave = -1;
  }
  std::string Err() {
    std::string err;
    ReadTextFile(node.dir.File("stderr.txt"), err);
    return err;
  }
  void Pump(int ms) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[8192];
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) callerOut.append(buf, static_cast<size_t>(n));
  }
  // Row 25 of the pane, or "" when capture-pane dropped it as blank.
  std::string StatusRow() {
    std::string screen = tmux->Capture();
    screen.resize(screen.find_last_not_of('\n') + 1);
    int rows = 1;
    for (char c : screen) rows += c == '\n';
    if (rows < 25) return "";
    size_t nl = screen.rfind('\n');
    return nl == std::string::npos ? screen : screen.substr(nl + 1);
  }
  template <typename Pred>
  bool WaitUntil(Pred done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      Pump(20);
    }
    return true;
  }
  bool WaitStatus(const std::string& text) {
    return WaitUntil([&] { return StatusRow().find(text) != std::string::npos; });
  }
  bool WaitCaller(const std::string& text) {
    return WaitUntil([&] { return callerOut.find(text) != std::string::npos || tmux->Exited(); }) &&
           callerOut.find(text) != std::string::npos;
  }
};

TEST_F(SysopTest, FunctionKeysTimeKeysAndHangUp) {
  ASSERT_TRUE(WaitCaller(BuiltInMenu())) << "the caller gets the menu byte for byte; got " << callerOut.size()
                                         << " bytes; screen:\n" << tmux->Capture() << "\nstderr: " << Err() << "\npanes: "
                                         << tmux->Run({"list-panes", "-a", "-F", "#{pane_pid} #{pane_dead} #{pane_current_command} #{pane_start_command}"})
                                         << RunCapture({"ps", "-ef", "--forest"});
  ASSERT_TRUE(tmux->WaitFor("Write New Message", kWait)) << "the sysop sees it too:\n" << tmux->Capture();
  ASSERT_TRUE(WaitStatus("Night Owl of Springfield at 2400 Bps"));
  EXPECT_NE(StatusRow().find("Time: 60 mins"), std::string::npos);

  struct Page { const char* key; const char* text; };
  const Page pages[] = {
      {"F2", "Sysop Name : Big Chief"},        {"F3", "Reason fo chat :"},
      {"F4", "ORVEL Door v3.2"},               {"F8", " ALT:  (C)Chat  (J)Shell to dos  (H)Hangup"},
      {"F9", " ALT:  F1-F9 Help Functions   F10 Blank Status"}, {"F1", "Night Owl of Springfield"},
  };
  for (const Page& p : pages) {
    ASSERT_TRUE(tmux->SendKeys({p.key}));
    EXPECT_TRUE(WaitStatus(p.text)) << p.key << ": " << StatusRow();
  }
  // Page 6 is the kit's credit line; pages 5 and 7 are empty in this door.
  ASSERT_TRUE(tmux->SendKeys({"F6"}));
  EXPECT_TRUE(WaitUntil([&] { return StatusRow().find_first_not_of(' ') != std::string::npos &&
                                     StatusRow().find("Night Owl") == std::string::npos; }));
  for (const char* key : {"F5", "F7"}) {
    ASSERT_TRUE(tmux->SendKeys({"F1"}));
    ASSERT_TRUE(WaitStatus("Night Owl"));
    ASSERT_TRUE(tmux->SendKeys({key}));
    EXPECT_TRUE(WaitUntil([&] { return StatusRow().find_first_not_of(' ') == std::string::npos; })) << key;
  }
  ASSERT_TRUE(tmux->SendKeys({"F1"}));
  ASSERT_TRUE(WaitStatus("Night Owl"));
  ASSERT_TRUE(tmux->SendKeys({"PPage"}));
  EXPECT_TRUE(WaitStatus("Time: 61 mins")) << StatusRow();
  ASSERT_TRUE(tmux->SendKeys({"NPage"}));
  ASSERT_TRUE(tmux->SendKeys({"NPage"}));
  EXPECT_TRUE(WaitStatus("Time: 59 mins")) << StatusRow();
  ASSERT_TRUE(tmux->SendKeys({"F10"}));
  EXPECT_TRUE(WaitUntil([&] { return StatusRow().find_first_not_of(' ') == std::string::npos; })) << StatusRow();
  ASSERT_TRUE(tmux->SendKeys({"F1"}));
  EXPECT_TRUE(WaitStatus("Time: 59 mins"));
  // The status keys never reach the caller as functions: still one menu.
  Pump(200);
  size_t menus = 0;
  for (size_t p = callerOut.find(BuiltInMenu()); p != std::string::npos; p = callerOut.find(BuiltInMenu(), p + 1))
    ++menus;
  EXPECT_EQ(menus, 1u);

  ASSERT_TRUE(tmux->SendKeys({"M-h"}));
  int status = -1;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (!tmux->Exited(&status) && std::chrono::steady_clock::now() < end) Pump(20);
  ASSERT_TRUE(tmux->Exited(&status)) << "Alt-H hangs up";
  EXPECT_EQ(status, 0);
}

TEST_F(SysopTest, CallerHangingUpShowsCarrierLostLocally) {
  ASSERT_TRUE(tmux->WaitFor("Write New Message", kWait));
  auto t0 = std::chrono::steady_clock::now();
  close(master);
  master = -1;
  int status = -1;
  ASSERT_TRUE(tmux->WaitExit(kWait, &status));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(status, 0);
  EXPECT_LT(ms, 1500);   // within a second, plus the polling of tmux
  std::string err = Err();
  EXPECT_NE(err.find("Carrier lost"), std::string::npos) << "the local line, also on standard error: " << err;
}

// A sysop with no first name in DORINFO1.DEF: his last name still starts
// with a capital on status page 2 and in the chat's name bar.
TEST_F(SysopTest, SysopWithoutFirstNameIsStillCapitalised) {
  Close();
  ASSERT_TRUE(WriteTextFile(node.nodeDir + "/DORINFO1.DEF",
                            "Test BBS\r\n\r\nchief\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nNight\r\nOwl\r\n"
                            "Springfield\r\n1\r\n10\r\n60\r\n"));
  Launch();
  ASSERT_TRUE(WaitCaller(BuiltInMenu())) << Err();
  ASSERT_TRUE(tmux->SendKeys({"F2"}));
  EXPECT_TRUE(WaitStatus("Sysop Name :  Chief\u2502")) << StatusRow();
  size_t mark = callerOut.size();
  ASSERT_TRUE(tmux->SendKeys({"M-c"}));
  ASSERT_TRUE(WaitUntil([&] { return callerOut.find("Press Ctrl + R", mark) != std::string::npos; }));
  EXPECT_NE(callerOut.find("  Chief", mark), std::string::npos) << "the name bar";
  EXPECT_EQ(callerOut.find("chief", mark), std::string::npos);
  ASSERT_TRUE(tmux->WaitFor("  Chief", kWait)) << tmux->Capture();
  ASSERT_TRUE(tmux->SendKeys({"Escape"}));
  ASSERT_TRUE(WaitCaller("Chat mode ended."));
  ASSERT_TRUE(tmux->SendKeys({"M-h"}));
  int status = -1;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (!tmux->Exited(&status) && std::chrono::steady_clock::now() < end) Pump(20);
  EXPECT_TRUE(tmux->Exited(&status));
}

}  // namespace
