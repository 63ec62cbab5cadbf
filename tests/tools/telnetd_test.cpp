// The telnet front end with a stand-in door (a shell script): negotiation,
// telnet stripped and IAC doubled, the DOOR.SYS, the pty as controlling
// terminal, and both ways a call ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/ptyprocess.h"
#include "support/telnetpeer.h"
#include "support/tempdir.h"

namespace {

const std::string kGreeting = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x03\xFF\xFD\x00";

struct TelnetdTest : ::testing::Test {
  TempDir dir;
  PtyProcess server;
  SockPeer caller;
  std::string door;
  int port = 0;

  // A door script; it runs in the node directory with the pty on 0 and 1.
  void Start(const std::string& script, const std::vector<std::string>& args = {}) {
    door = dir.File("door.sh");
    ASSERT_TRUE(WriteTextFile(door, "#!/bin/sh\n" + script));
    ASSERT_EQ(chmod(door.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("nodes").c_str(), 0755), 0);
    std::vector<std::string> a = {"-1"};
    a.insert(a.end(), args.begin(), args.end());
    port = StartTelnetd(server, a, dir.File("nodes"), door);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(SockConnect(caller, port));
  }
  std::string Node(const std::string& name) { return dir.File("nodes/node1/" + name); }
};

TEST_F(TelnetdTest, NegotiatesAndRelaysBothWaysWithoutTelnet) {
  Start("stty raw -echo\nprintf 'READY'\nhead -c 4 > got.bin\nprintf 'A\\377B'\n");
  ASSERT_TRUE(SockReadUntil(caller, "READY", 10000));
  EXPECT_EQ(caller.in.substr(0, kGreeting.size()), kGreeting);
  std::string before = caller.in;
  // DO ECHO (already on: no reply), DO TTYPE (refused), WILL NAWS (refused),
  // a subnegotiation, an escaped 0xFF, a NOP, then text.
  ASSERT_TRUE(SockSend(caller, std::string("\xFF\xFD\x01\xFF\xFD\x18\xFF\xFB\x1F", 9)));
  ASSERT_TRUE(SockSend(caller, std::string("\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0", 9)));
  ASSERT_TRUE(SockSend(caller, std::string("\xFF\xFF" "x\xFF\xF1" "yz", 7)));
  ASSERT_TRUE(SockWaitClosed(caller, 10000)) << "the connection ends with the door";
  std::string after = caller.in.substr(before.size());
  EXPECT_NE(after.find("\xFF\xFC\x18"), std::string::npos) << "WONT TTYPE";
  EXPECT_NE(after.find("\xFF\xFE\x1F"), std::string::npos) << "DONT NAWS";
  EXPECT_EQ(after.find("\xFF\xFB\x01"), std::string::npos) << "no second WILL ECHO";
  EXPECT_NE(after.find("A\xFF\xFF" "B"), std::string::npos) << "0xFF from the door is doubled";
  std::string got;
  ASSERT_TRUE(ReadTextFile(Node("got.bin"), got));
  EXPECT_EQ(got, "\xFFxyz");
  ASSERT_TRUE(PtyWaitExit(server, 10000)) << "-1 serves one caller";
  EXPECT_EQ(server.exitCode, 0);
}

TEST_F(TelnetdTest, WritesDoorSysAndMakesThePtyTheControllingTerminal) {
  Start("if (exec 3</dev/tty) 2>/dev/null; then echo yes > ctty; fi\n"
        "[ -t 0 ] && [ -t 1 ] && echo yes > stdio\n"
        "printf 'DONE'\n",
        {"-n", "Night Owl", "-l", "Springfield", "-s", "Big Chief", "-m", "47"});
  ASSERT_TRUE(SockWaitClosed(caller, 10000));
  EXPECT_NE(caller.in.find("DONE"), std::string::npos);
  std::string ds;
  ASSERT_TRUE(ReadTextFile(Node("DOOR.SYS"), ds));
  std::vector<std::string> lines;
  for (size_t p = 0, e; (e = ds.find("\r\n", p)) != std::string::npos; p = e + 2) lines.push_back(ds.substr(p, e - p));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], "COM1:");
  EXPECT_EQ(lines[1], "38400");
  EXPECT_EQ(lines[9], "Night Owl");
  EXPECT_EQ(lines[10], "Springfield");
  EXPECT_EQ(lines[18], "47");
  EXPECT_EQ(lines[19], "GR");
  EXPECT_EQ(lines[34], "Big Chief");
  EXPECT_EQ(lines[13], "") << "no password handed to the door";
  std::string s;
  EXPECT_TRUE(ReadTextFile(Node("ctty"), s)) << "/dev/tty is the pty";
  EXPECT_TRUE(ReadTextFile(Node("stdio"), s));
}

TEST_F(TelnetdTest, CallerHangingUpClosesThePty) {
  Start("trap 'echo hup > hup.txt; exit 0' HUP\nprintf 'READY'\nwhile :; do sleep 1 & wait $!; done\n");
  ASSERT_TRUE(SockReadUntil(caller, "READY", 10000));
  SockClose(caller);
  ASSERT_TRUE(PtyWaitExit(server, 10000)) << "the front end ends after its one caller";
  std::string s;
  EXPECT_TRUE(ReadTextFile(Node("hup.txt"), s)) << "the door saw the hang-up";
}

TEST_F(TelnetdTest, EachCallerGetsANodeOfItsOwn) {
  door = dir.File("door.sh");
  // Each door stays until its caller sends a byte, so both calls are on line
  // at once (a node that is free again would be reused).
  ASSERT_TRUE(WriteTextFile(door, "#!/bin/sh\npwd > here\nprintf 'N'\nhead -c 1 >/dev/null\n"));
  ASSERT_EQ(chmod(door.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("nodes").c_str(), 0755), 0);
  port = StartTelnetd(server, {}, dir.File("nodes"), door);
  ASSERT_GT(port, 0);
  SockPeer a, b;
  ASSERT_TRUE(SockConnect(a, port));
  ASSERT_TRUE(SockConnect(b, port));
  ASSERT_TRUE(SockReadUntil(a, "N", 10000));
  ASSERT_TRUE(SockReadUntil(b, "N", 10000));
  ASSERT_TRUE(SockSend(a, "x"));
  ASSERT_TRUE(SockSend(b, "x"));
  EXPECT_TRUE(SockWaitClosed(a, 10000));
  EXPECT_TRUE(SockWaitClosed(b, 10000));
  std::string h1, h2;
  ASSERT_TRUE(ReadTextFile(dir.File("nodes/node1/here"), h1));
  ASSERT_TRUE(ReadTextFile(dir.File("nodes/node2/here"), h2));
  EXPECT_NE(h1, h2);
}

TEST_F(TelnetdTest, PtyIsRawBeforeTheDoorRuns) {
  // The door reads nothing for a while; what the caller typed at once must
  // not come back as a cooked pty's echo.
  Start("sleep 0.4\nprintf 'READY'\nhead -c 3 > got.bin\n");
  ASSERT_TRUE(SockSend(caller, "abc"));
  ASSERT_TRUE(SockWaitClosed(caller, 10000));
  std::string text = StripTelnet(caller.in);
  EXPECT_EQ(text, "READY") << "no echo of the type-ahead";
  std::string got;
  ASSERT_TRUE(ReadTextFile(Node("got.bin"), got));
  EXPECT_EQ(got, "abc");
}

TEST_F(TelnetdTest, NodeNumbersAreReused) {
  door = dir.File("door.sh");
  ASSERT_TRUE(WriteTextFile(door, "#!/bin/sh\necho x >> calls\nprintf 'N'\n"));
  ASSERT_EQ(chmod(door.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("nodes").c_str(), 0755), 0);
  port = StartTelnetd(server, {}, dir.File("nodes"), door);
  ASSERT_GT(port, 0);
  for (int i = 0; i < 3; ++i) {
    SockPeer one;
    ASSERT_TRUE(SockConnect(one, port));
    ASSERT_TRUE(SockWaitClosed(one, 10000));
    usleep(50000);   // the front end reaps the door
  }
  std::string calls;
  ASSERT_TRUE(ReadTextFile(dir.File("nodes/node1/calls"), calls));
  EXPECT_EQ(calls, "x\nx\nx\n") << "one caller after another: node 1 each time";
  struct stat st;
  EXPECT_NE(stat(dir.File("nodes/node2").c_str(), &st), 0);
}

TEST_F(TelnetdTest, SocketModeHandsTheConnectionOver) {
  // The script finds the descriptor DOOR32.SYS names, checks it is a socket
  // and that standard input is /dev/null, and answers on the socket itself.
  Start("fd=$(sed -n 2p DOOR32.SYS | tr -d '\\r')\n"
        "[ \"$(sed -n 1p DOOR32.SYS | tr -d '\\r')\" = 2 ] && [ -S /proc/self/fd/$fd ] && echo socket > kind\n"
        "[ \"$(readlink /proc/self/fd/0)\" = /dev/null ] && echo null > stdin\n"
        "printf 'ON THE SOCKET' >&$fd\n",
        {"-S", "-n", "Night Owl", "-m", "33"});
  ASSERT_TRUE(SockWaitClosed(caller, 10000));
  EXPECT_EQ(caller.in, "ON THE SOCKET") << "no telnet of the front end's own in socket mode";
  std::string s;
  EXPECT_TRUE(ReadTextFile(Node("kind"), s));
  EXPECT_TRUE(ReadTextFile(Node("stdin"), s));
  ASSERT_TRUE(ReadTextFile(Node("DOOR32.SYS"), s));
  EXPECT_NE(s.find("\r\nNight Owl\r\nNight Owl\r\n10\r\n33\r\n1\r\n1\r\n"), std::string::npos) << s;
}

TEST_F(TelnetdTest, BbsdevModeWritesItsCharset) {
  Start("printf 'DONE'\n", {"-B", "UTF-8", "-n", "Night Owl"});
  ASSERT_TRUE(SockWaitClosed(caller, 10000));
  std::string s;
  ASSERT_TRUE(ReadTextFile(Node("BBSDEV.DRP"), s));
  std::vector<std::string> lines;
  for (size_t p = 0, e; (e = s.find('\n', p)) != std::string::npos; p = e + 1) lines.push_back(s.substr(p, e - p));
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[0], "1.0");
  EXPECT_EQ(lines[1], "stdio");
  EXPECT_EQ(lines[3], "Night Owl");
  EXPECT_EQ(lines[11], "UTF-8");
  EXPECT_EQ(lines[10].size(), 20u) << "an RFC 3339 logoff time: " << lines[10];
}

}  // namespace
