// The real door behind the telnet front end, the way a BBS runs it: once
// with a plain socket as the caller, once with the Debian telnet client in a
// real terminal (tmux).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "door/menu.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"
#include "support/telnetpeer.h"
#include "support/tempdir.h"
#include "support/termmodel.h"
#include "support/tmux.h"

namespace {

constexpr int kWait = 10000;
// A caller who hangs up has the door gone within a second or two; the usual
// time is measured in bench/door_bench.
constexpr int kHangUpBoundMs = 2000;

struct TelnetDoorTest : ::testing::Test {
  DoorNode node;
  PtyProcess server;
  int port = 0;
  std::string menu = BuiltInMenu();

  void SetUp() override {
    ASSERT_TRUE(node.Ready());
    ASSERT_TRUE(node.WriteConfig({"DropFileType=2", "BbsName=Telnet Test BBS"}));
    ASSERT_TRUE(node.WriteMessage("THE-CURRENT-MESSAGE"));
  }
  void StartServer(bool once) {
    std::vector<std::string> args = {"-n", "Night Owl", "-l", "Springfield"};
    if (once) args.insert(args.begin(), "-1");
    port = StartTelnetd(server, args, node.nodeDir, node.Door());
    ASSERT_GT(port, 0);
  }
  std::string NodeLog() {
    std::string s;
    ReadTextFile(node.nodeDir + "/node1/ORVEL.LOG", s);
    return s;
  }
};

TEST_F(TelnetDoorTest, SocketCallerGetsTheMenuAndQuits) {
  StartServer(true);
  SockPeer caller;
  ASSERT_TRUE(SockConnect(caller, port));
  ASSERT_TRUE(SockReadUntil(caller, menu, kWait)) << "the menu arrives byte for byte (no 0xFF in it)";
  size_t mark = caller.in.size();
  ASSERT_TRUE(SockSend(caller, "\r\0"));   // ENTER as telnet sends it outside binary mode
  ASSERT_TRUE(SockReadUntil(caller, "\x1b[2J\x1b[H" + menu, kWait, mark));
  mark = caller.in.size();
  ASSERT_TRUE(SockSend(caller, "r"));
  ASSERT_TRUE(SockReadUntil(caller, "THE-CURRENT-MESSAGE", kWait, mark));
  ASSERT_TRUE(SockSend(caller, "\r"));
  ASSERT_TRUE(SockReadUntil(caller, menu, kWait, mark));
  ASSERT_TRUE(SockSend(caller, "Q"));
  ASSERT_TRUE(SockWaitClosed(caller, kWait)) << "the front end hangs up when the door ends";
  std::string text = StripTelnet(caller.in);
  EXPECT_NE(text.find("Thanks for using-"), std::string::npos);
  EXPECT_NE(text.find("Going back to:"), std::string::npos);
  EXPECT_NE(text.find("Telnet Test BBS"), std::string::npos) << "BbsName stands in for the DOOR.SYS system name";
  EXPECT_NE(NodeLog().find(">  Night Owl From Springfield is using this door"), std::string::npos);
  ASSERT_TRUE(PtyWaitExit(server, kWait));
}

TEST_F(TelnetDoorTest, SocketCallerHangingUpEndsTheDoor) {
  StartServer(true);
  SockPeer caller;
  ASSERT_TRUE(SockConnect(caller, port));
  ASSERT_TRUE(SockReadUntil(caller, menu, kWait));
  auto t0 = std::chrono::steady_clock::now();
  SockClose(caller);
  ASSERT_TRUE(PtyWaitExit(server, kWait)) << "the front end ends once its door has ended";
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, kHangUpBoundMs);
  std::string err;
  ReadTextFile(node.nodeDir + "/node1/door.err", err);
  EXPECT_NE(err.find("Carrier lost"), std::string::npos);
}

// The Debian telnet client as the caller; the pane's output is piped to a
// file, so the bytes the client put on its terminal can be compared.
TEST_F(TelnetDoorTest, TelnetClientInARealTerminal) {
  StartServer(false);
  TempDir t;
  std::string raw = t.File("raw.bin");
  std::unique_ptr<Tmux> tmux;
  tmux = std::make_unique<Tmux>();
  // The short wait lets pipe-pane be in place before the first byte arrives.
  ASSERT_TRUE(tmux->Start("sleep 0.5; exec telnet 127.0.0.1 " + std::to_string(port)));
  tmux->PipeTo(raw);
  bool up = tmux->WaitForPiped(raw, menu, 0, kWait);
  ASSERT_TRUE(up) << "the client shows the menu byte for byte:\n" << tmux->Capture();
  std::string s;
  ReadTextFile(raw, s);
  size_t mark = s.size();
  ASSERT_TRUE(tmux->SendKeys({"Enter"}));
  ASSERT_TRUE(tmux->WaitForPiped(raw, menu, mark, kWait)) << "ENTER redraws";
  ASSERT_TRUE(tmux->SendKeys({"q"}));
  ASSERT_TRUE(tmux->WaitFor("Connection closed by foreign host", kWait)) << tmux->Capture();
  EXPECT_TRUE(tmux->WaitExit(kWait));
  ASSERT_TRUE(tmux->WaitForPiped(raw, "Going back to:", mark, kWait));
}

}  // namespace

namespace {

// The editor after W through the Debian telnet client in a real terminal:
// the bytes the client puts on its terminal, shown by a VT100-family
// emulator (pyte, as CP437), have the header on rows 1-4, the line area
// below it and the foot on rows 19-21.
TEST_F(TelnetDoorTest, TelnetClientShowsTheEditorInPlace) {
  StartServer(false);
  TempDir t;
  std::string raw = t.File("raw.bin");
  Tmux tmux;
  auto rawText = [&] { return FileText(raw); };
  auto waitRaw = [&](const std::string& what) {
    for (int i = 0; i < kWait / 20; ++i) {
      if (rawText().find(what) != std::string::npos) return true;
      usleep(20000);
    }
    return false;
  };
  ASSERT_TRUE(tmux.Start("sleep 0.5; exec telnet 127.0.0.1 " + std::to_string(port)));
  tmux.PipeTo(raw);
  ASSERT_TRUE(waitRaw("Yell Sysop")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"w"}));
  ASSERT_TRUE(waitRaw("to Save Message")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendText("in place"));
  ASSERT_TRUE(waitRaw("in place")) << tmux.Capture();
  std::vector<std::string> rows = PyteRows(rawText());
  ASSERT_EQ(rows.size(), 25u) << "pyte runs";
  std::string all;
  for (const std::string& r : rows) all += r + "\n";
  EXPECT_EQ(rows[0].rfind("\u250C\u2500\u2500", 0), 0u) << all;
  EXPECT_EQ(rows[1].rfind("\u2502   ORVEL Door v3.2", 0), 0u) << all;
  EXPECT_NE(rows[2].find("Edit Text Max (14) Lines"), std::string::npos) << all;
  EXPECT_EQ(rows[3].rfind("\u2514\u2500\u2500", 0), 0u) << all;
  EXPECT_EQ(rows[4], "in place") << all;
  EXPECT_EQ(rows[18].rfind("\u250C\u2500", 0), 0u) << all;
  EXPECT_NE(rows[19].find("to Save Message"), std::string::npos) << all;
  EXPECT_EQ(rows[20].rfind("\u2514\u2500", 0), 0u) << all;
  ASSERT_TRUE(tmux.SendKeys({"Escape"}));
  ASSERT_TRUE(waitRaw("Continue"));
  ASSERT_TRUE(tmux.SendKeys({"a"}));
  ASSERT_TRUE(tmux.SendKeys({"q"}));
  ASSERT_TRUE(tmux.WaitFor("Connection closed by foreign host", kWait)) << tmux.Capture();
}

}  // namespace
