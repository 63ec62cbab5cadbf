// The real door in socket mode, as Synchronet, Maximus, Magicka, Talisman and
// WWIV run doors: the front end hands it the caller's TCP socket named in
// DOOR32.SYS (or BBSDEV.DRP) and the door speaks telnet itself. Callers: a
// plain socket peer (whole writes or byte by byte), Debian's telnet client in
// a real terminal, lrzsz senders, 50 callers at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "door/menu.h"
#include "platform/charset.h"
#include "platform/dosfile.h"
#include "platform/telnet.h"
#include "support/callerprogram.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"
#include "support/telnetpeer.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

constexpr int kWait = 10000;
// A caller who hangs up has the door gone within a second or two; the usual
// time is measured in bench/door_bench.
constexpr int kHangUpBoundMs = 2000;
const std::string E = "\x1B";
const std::string kEditorBottom = "] to Save Message";
const std::string kSaveBox = "Abort Message    ";
const std::string kProtocolPrompt = "> To Abort";
const std::string kIac = "\xFF";

std::string Count(const std::string& s, const std::string& what, size_t from = 0) {
  size_t n = 0;
  for (size_t p = s.find(what, from); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
  return std::to_string(n);
}

struct SocketDoorTest : ::testing::Test {
  DoorNode node;
  PtyProcess server;
  SockPeer caller;
  int port = 0;
  bool byteByByte = false;
  std::string menu = BuiltInMenu();

  void SetUp() override {
    ASSERT_TRUE(node.Ready());
    for (const char* w : {"orvel-receive", "orvel-rx", "orvel-rb", "orvel-rz"})
      ASSERT_TRUE(CopyFile(std::string(ORVEL_BUILD_DIR) + "/" + w, node.doorDir + "/" + w)) << w;
    ASSERT_TRUE(node.WriteMessage("THE-CURRENT-MESSAGE \xFF!"));
  }
  void Configure(int dropType) {
    ASSERT_TRUE(node.WriteConfig(
        {"DropFileType=" + std::to_string(dropType), "BbsName=Socket Test BBS", "UploadEnabled=1"}));
  }
  void StartServer(std::vector<std::string> args) {
    std::vector<std::string> a = {"-n", "Night Owl", "-l", "Springfield"};
    a.insert(a.end(), args.begin(), args.end());
    port = StartTelnetd(server, a, node.nodeDir, node.Door());
    ASSERT_GT(port, 0);
  }
  void Send(const std::string& bytes) {
    ASSERT_TRUE(byteByByte ? SockSendByteByByte(caller, bytes) : SockSend(caller, bytes));
  }
  // Sends keys and waits for `then` (raw bytes) in what follows.
  void Keys(const std::string& keys, const std::string& then) {
    size_t mark = caller.in.size();
    Send(keys);
    ASSERT_TRUE(SockReadUntil(caller, then, kWait, mark)) << "after " << keys;
  }
  std::string File(const std::string& path) { return FileText(path); }
  std::string NodeFile(const std::string& name) { return File(node.nodeDir + "/node1/" + name); }
};

// What a telnet client answers to the door's opening, and its window size.
const std::string kClientAnswers = kIac + "\xFD\x01" + kIac + "\xFD\x03" + kIac + "\xFB" + std::string(1, '\0') + kIac +
                                   "\xFB\x03" + kIac + "\xFB\x1F" + kIac + "\xFA\x1F" + std::string("\0\x50\0\x19", 4) +
                                   kIac + "\xF0";

struct SocketCall : SocketDoorTest, ::testing::WithParamInterface<bool> {};

TEST_P(SocketCall, MenuEnterFormsReadingEditorAndQuit) {
  byteByByte = GetParam();
  Configure(3);
  StartServer({"-1", "-S"});
  ASSERT_TRUE(SockConnect(caller, port));
  ASSERT_TRUE(SockReadUntil(caller, menu, kWait)) << "the menu arrives byte for byte";
  std::string opening = caller.in.substr(0, caller.in.find(menu));
  for (std::string offer : {std::string("\xFF\xFB\x01"), std::string("\xFF\xFB\x03"), std::string("\xFF\xFB\0", 3),
                            std::string("\xFF\xFD\0", 3)})
    EXPECT_NE(opening.find(offer), std::string::npos) << "WILL ECHO, WILL SGA, WILL/DO BINARY";
  Send(kClientAnswers);

  // ENTER as CR NUL and as CR LF: one redraw each.
  for (std::string enter : {std::string("\r\0", 2), std::string("\r\n")}) {
    size_t mark = caller.in.size();
    Keys(enter, menu);
    SockReadUntil(caller, "never", 300, mark);
    EXPECT_EQ(Count(caller.in, menu, mark), "1") << "one ENTER, one redraw";
  }

  // Reading: the message's 0xFF arrives doubled.
  Keys("r", "THE-CURRENT-MESSAGE \xFF\xFF!");
  Keys("\r", menu);

  // The editor: a doubled 0xFF typed is one character of the message.
  Keys("w", kEditorBottom);
  Keys("Hello " + kIac + kIac + "x", "x");
  Keys("\x1B", kSaveBox);
  Keys("s", menu);
  EXPECT_NE(File(node.slot + ".asc").find("Hello \xFFx\r\n"), std::string::npos) << File(node.slot + ".asc");

  Send("q");
  ASSERT_TRUE(SockWaitClosed(caller, kWait)) << "the connection ends with the door";
  std::string text = StripTelnet(caller.in);
  EXPECT_NE(text.find("Socket Test BBS"), std::string::npos) << "BbsName stands in for the BBS's name";
  std::string log = NodeFile("ORVEL.LOG");
  EXPECT_NE(log.find("Link: telnet on socket"), std::string::npos) << log;
  EXPECT_NE(log.find("Night Owl From  is using this door"), std::string::npos) << log;
  ASSERT_TRUE(PtyWaitExit(server, kWait));
}

INSTANTIATE_TEST_SUITE_P(Peer, SocketCall, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ByteByByte" : "WholeWrites"; });

TEST_F(SocketDoorTest, HangUpEndsTheDoorWithinTwoSeconds) {
  Configure(3);
  StartServer({"-1", "-S"});
  ASSERT_TRUE(SockConnect(caller, port));
  ASSERT_TRUE(SockReadUntil(caller, menu, kWait));
  Send("w");
  ASSERT_TRUE(SockReadUntil(caller, kEditorBottom, kWait));
  auto t0 = std::chrono::steady_clock::now();
  SockClose(caller);
  ASSERT_TRUE(PtyWaitExit(server, kWait)) << "the front end ends once its door has ended";
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, kHangUpBoundMs);
  EXPECT_NE(NodeFile("door.err").find("Carrier lost"), std::string::npos);
}

// Debian's telnet client in a real terminal; its pane output is piped to a
// file so the bytes it put on its terminal can be compared.
TEST_F(SocketDoorTest, TelnetClientInARealTerminal) {
  Configure(3);
  StartServer({"-S"});
  TempDir t;
  std::string raw = t.File("raw.bin");
  Tmux tmux;
  ASSERT_TRUE(tmux.Start("sleep 0.5; exec telnet 127.0.0.1 " + std::to_string(port)));
  tmux.PipeTo(raw);
  ASSERT_TRUE(tmux.WaitForPiped(raw, menu, 0, kWait)) << tmux.Capture();
  std::string s;
  ReadTextFile(raw, s);
  size_t mark = s.size();
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.WaitForPiped(raw, E + "[2J" + E + "[H" + menu, mark, kWait)) << "ENTER redraws";
  ReadTextFile(raw, s);
  mark = s.size();
  ASSERT_TRUE(tmux.SendKeys({"r"}));
  ASSERT_TRUE(tmux.WaitForPiped(raw, "THE-CURRENT-MESSAGE \xFF!", mark, kWait)) << "the client undoes the doubled 0xFF";
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.SendKeys({"q"}));
  ASSERT_TRUE(tmux.WaitFor("Connection closed by foreign host", kWait)) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitForPiped(raw, "Going back to:", mark, kWait));
}

TEST_F(SocketDoorTest, Utf8CallerThroughBbsdevDrp) {
  Configure(4);
  StartServer({"-1", "-S", "-B", "UTF-8"});
  ASSERT_TRUE(SockConnect(caller, port));
  std::string utf8Menu;
  Cp437ToUtf8(menu, utf8Menu);
  ASSERT_NE(utf8Menu, menu);
  ASSERT_TRUE(SockReadUntil(caller, utf8Menu, kWait)) << "the menu as UTF-8 box characters";
  EXPECT_EQ(caller.in.find(menu), std::string::npos);
  Keys("w", kEditorBottom);
  Keys("Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 ?");
  Keys("\x1B", kSaveBox);
  Keys("s", utf8Menu);
  EXPECT_NE(File(node.slot + ".asc").find("Caf\x82 ?\r\n"), std::string::npos) << "CP437 in the message files";
  Keys("r", "Caf\xC3\xA9 ?");
  Keys("\r", utf8Menu);
  Send("q");
  ASSERT_TRUE(SockWaitClosed(caller, kWait));
  EXPECT_NE(NodeFile("ORVEL.LOG").find("Link: telnet on socket"), std::string::npos);
}

TEST_F(SocketDoorTest, FiftyCallersAtOnceGetFiftyMenus) {
  Configure(3);
  StartServer({"-S"});
  constexpr int kCallers = 50;
  std::vector<std::unique_ptr<SockPeer>> peers;
  for (int i = 0; i < kCallers; ++i) {
    peers.push_back(std::make_unique<SockPeer>());
    ASSERT_TRUE(SockConnect(*peers.back(), port)) << i;
  }
  int menus = 0;
  for (auto& p : peers) menus += SockReadUntil(*p, menu, 20000) ? 1 : 0;
  EXPECT_EQ(menus, kCallers);
  for (auto& p : peers) SockSend(*p, "q");
  for (auto& p : peers) SockWaitClosed(*p, kWait);
  // The next caller gets the lowest node again.
  SockPeer next;
  ASSERT_TRUE(SockConnect(next, port));
  ASSERT_TRUE(SockReadUntil(next, menu, kWait));
  EXPECT_TRUE(DosIsDirectory(node.nodeDir + "/node50"));
  EXPECT_FALSE(DosIsDirectory(node.nodeDir + "/node51")) << "node directories are reused";
}

// Runs a sender as the caller's terminal program, through a relay that does
// what a telnet client in binary mode does: 0xFF doubled towards the door,
// telnet taken out of what comes back.
int SendThroughTelnet(SockPeer& sock, const std::vector<std::string>& argv, const std::string& errPath) {
  CallerProgram prog;
  if (!StartCallerProgram(prog, argv, errPath)) return -1;
  TelnetLink t;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallerProgramWaitMs);
  char buf[4096];
  while (std::chrono::steady_clock::now() < until) {
    pollfd fds[2] = {{sock.fd, POLLIN, 0}, {prog.fromProgram, POLLIN, 0}};
    if (poll(fds, 2, 100) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(sock.fd, buf, sizeof buf);
      if (n <= 0) break;
      std::string data, reply;
      TelnetDecode(t, reinterpret_cast<uint8_t*>(buf), static_cast<size_t>(n), data, reply);
      if (!data.empty() && write(prog.toProgram, data.data(), data.size()) < 0) {}
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(prog.fromProgram, buf, sizeof buf);
      if (n <= 0) break;
      std::string out;
      TelnetEncode(std::string_view(buf, static_cast<size_t>(n)), out);
      if (!SockSend(sock, out)) break;
    }
  }
  return EndCallerProgram(prog, std::chrono::steady_clock::now() >= until);
}

struct SocketUpload : SocketDoorTest, ::testing::WithParamInterface<const char*> {};

TEST_P(SocketUpload, LrzszThroughTheSocket) {
  Configure(3);
  StartServer({"-1", "-S"});
  TempDir home;
  // Bytes 0xFF in the file: they cross the link doubled both ways.
  std::string text = "upload over telnet \xFF\xFF\r\nsecond line\r\n";
  ASSERT_TRUE(WriteTextFile(home.File("msg.ans"), text));
  ASSERT_TRUE(SockConnect(caller, port));
  ASSERT_TRUE(SockReadUntil(caller, menu, kWait));
  Keys("u", "ZMODEM");
  Keys(std::string(GetParam()) == "sx" ? "x" : "z", kProtocolPrompt);
  int rc = SendThroughTelnet(caller, {GetParam(), home.File("msg.ans")}, home.File("sender.err"));
  EXPECT_EQ(rc, 0) << File(home.File("sender.err"));
  ASSERT_TRUE(SockReadUntil(caller, menu, kWait, caller.in.rfind(kProtocolPrompt)));
  EXPECT_NE(File(node.slot + ".ANS").find("upload over telnet \xFF\xFF\r\nsecond line\r\n"), std::string::npos)
      << File(node.slot + ".ANS");
  Keys("r", "upload over telnet \xFF\xFF\xFF\xFF");
  Keys("\r", menu);
  Send("q");
  ASSERT_TRUE(SockWaitClosed(caller, kWait));
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, SocketUpload, ::testing::Values("sx", "sz"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
