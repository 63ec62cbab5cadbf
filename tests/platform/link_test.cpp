#include "platform/link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace {

enum PeerKind { kPty, kSocket };

// The caller's side of a link: a pty master or the other end of a socket pair.
struct LinkPeer {
  int peer = -1;   // what the test writes and reads as the caller
  int link = -1;   // what the program gets as standard input and output

  explicit LinkPeer(PeerKind kind) {
    if (kind == kPty) {
      winsize ws{};
      ws.ws_col = 80;
      ws.ws_row = 25;
      EXPECT_EQ(openpty(&peer, &link, nullptr, nullptr, &ws), 0);
    } else {
      int sv[2];
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      peer = sv[0];
      link = sv[1];
    }
  }
  ~LinkPeer() {
    LinkClose();
    if (peer >= 0) close(peer);
    if (link >= 0) close(link);
  }
  void Send(const std::string& s) {
    ASSERT_EQ(write(peer, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // Everything the peer gets within `ms`.
  std::string Read(int ms) {
    std::string got;
    int64_t end = MonotonicMs() + ms;
    for (int64_t left; (left = end - MonotonicMs()) > 0;) {
      pollfd p{peer, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buf[4096];
      ssize_t n = read(peer, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
};

// Lets the link take in what the peer wrote, so the next chunk arrives in a
// separate read.
void Absorb(int linkFd) {
  for (int i = 0; i < 1000; ++i) {
    LinkDataWaiting();
    int pending = 0;
    ioctl(linkFd, FIONREAD, &pending);
    if (pending == 0) return;
    SleepMs(1);
  }
}

std::string ReceiveAll() {
  std::string got;
  while (LinkDataWaiting()) got.push_back(static_cast<char>(LinkReceive()));
  return got;
}

TEST(LinkTty, RawModeWhileOpenAndRestoredAfter) {
  LinkPeer p(kPty);
  termios before;
  ASSERT_EQ(tcgetattr(p.link, &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);  // openpty hands it over cooked
  LinkOpen(p.link, p.link);
  termios raw;
  ASSERT_EQ(tcgetattr(p.link, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
  EXPECT_FALSE(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR));
  EXPECT_FALSE(raw.c_oflag & OPOST);
  // No echo, no CR/LF translation either way.
  p.Send("ab\r\ncd");
  SleepMs(20);
  EXPECT_EQ(ReceiveAll(), "ab\rcd");
  LinkSendStr("x\ny\r\n");
  LinkFlush();
  EXPECT_EQ(p.Read(200), "x\ny\r\n");
  LinkClose();
  termios after;
  ASSERT_EQ(tcgetattr(p.link, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(LinkFilter, EnterDeleteAndTelnetRepliesAlsoWhenSplit) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string want;
  } cases[] = {
      {"CR", {"a\rb"}, "a\rb"},
      {"CR LF", {"a\r\nb"}, "a\rb"},
      {"CR NUL", {std::string("a\r\0b", 4)}, "a\rb"},
      {"bare LF", {"a\nb"}, "a\rb"},
      {"two Enters", {"\r\r\n\n"}, "\r\r\r"},
      {"CR | LF", {"a\r", "\nb"}, "a\rb"},
      {"CR | NUL", {"a\r", std::string("\0b", 2)}, "a\rb"},
      {"LF not after CR", {"\r", "x\n"}, "\rx\r"},
      {"DEL and BS", {"\x7f\x08z"}, "\x08\x08z"},
      {"telnet reply", {"a\xff\xfb\x01" "b\xff\xfe\x22"}, "ab"},
      {"telnet reply split 1|2", {"a\xff", "\xfd\x03z"}, "az"},
      {"telnet reply split 2|1", {"a\xff\xfc", "\x18z"}, "az"},
      {"telnet reply split 1|1|1", {"\xff", "\xfb", "\x01" "q"}, "q"},
      {"doubled 0xFF stays two bytes", {"\xff\xff" "b"}, "\xff\xff" "b"},
      {"doubled 0xFF split", {"\xff", "\xff" "a"}, "\xff\xff" "a"},
      {"0xFF before a reply", {"\xff\xff\xfb\x01" "a"}, "\xff" "a"},
      {"0xFF before a split reply", {"\xff\xff", "\xfd", "\x03" "a"}, "\xff" "a"},
      {"IAC before other", {"\xff" "A"}, "\xff" "A"},
      {"plain high bytes", {"\xb0\xdb\xfe"}, "\xb0\xdb\xfe"},
  };
  for (const auto& c : cases) {
    LinkPeer p(kSocket);
    LinkOpen(p.link, p.link);
    for (const auto& chunk : c.chunks) {
      p.Send(chunk);
      Absorb(p.link);
    }
    EXPECT_EQ(ReceiveAll(), c.want) << c.name;
  }
}

TEST(LinkFilter, HandOverForgetsAHalfSequence) {
  LinkPeer p(kSocket);
  LinkOpen(p.link, p.link);
  p.Send("\r\xff");
  Absorb(p.link);
  LinkHandOver();
  LinkTakeBack();
  p.Send("\n\xfb" "A");
  Absorb(p.link);
  EXPECT_EQ(ReceiveAll(), "\r\xfb" "A");
}

TEST(LinkCarrierWatch, PeerClosingEndsTheCarrierButKeepsWhatArrived) {
  for (PeerKind kind : {kSocket, kPty}) {
    LinkPeer p(kind);
    LinkOpen(p.link, p.link);
    EXPECT_TRUE(LinkCarrier());
    p.Send("hi");
    SleepMs(20);
    EXPECT_TRUE(LinkDataWaiting());
    close(p.peer);
    p.peer = -1;
    SleepMs(20);
    EXPECT_FALSE(LinkCarrier()) << kind;
    EXPECT_EQ(LinkReceive(), 'h');
    EXPECT_EQ(LinkReceive(), 'i');
    EXPECT_EQ(LinkReceive(), 0);
    LinkSendStr("after");  // harmless once the caller is gone
    LinkFlush();
    EXPECT_FALSE(LinkCarrier());
  }
}

// A large screen is being sent when the caller hangs up: the door must notice
// the loss instead of dying of SIGPIPE or blocking for ever.
TEST(LinkCarrierWatch, HangUpDuringALargeWrite) {
  for (PeerKind kind : {kSocket, kPty}) {
    LinkPeer p(kind);
    pid_t pid = fork();
    if (pid == 0) {
      close(p.peer);
      signal(SIGPIPE, SIG_DFL);
      LinkOpen(p.link, p.link);
      LinkSendStr(std::string(4 << 20, 'x'));
      LinkFlush();
      _exit(LinkCarrier() ? 1 : 3);
    }
    close(p.link);
    p.link = -1;
    // The write is under way and blocked on the full buffer.
    pollfd pf{p.peer, POLLIN, 0};
    ASSERT_EQ(poll(&pf, 1, 5000), 1);
    char buf[1024];
    EXPECT_GT(read(p.peer, buf, sizeof buf), 0);
    SleepMs(50);
    close(p.peer);
    p.peer = -1;
    int status = 0;
    int64_t end = MonotonicMs() + 10000;
    pid_t r = 0;
    while ((r = waitpid(pid, &status, WNOHANG)) == 0 && MonotonicMs() < end) SleepMs(10);
    if (r == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "kind " << kind << " signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3) << kind;
  }
}

TEST(LinkCarrierWatch, HangUpSignalsMarkTheCarrierLost) {
  for (int sig : {SIGHUP, SIGTERM, SIGPIPE}) {
    LinkPeer p(kSocket);
    pid_t pid = fork();
    if (pid == 0) {
      LinkOpen(p.link, p.link);
      if (!LinkCarrier()) _exit(1);
      raise(sig);
      bool lost = !LinkCarrier();
      // SIGPIPE alone does not end the call: EPIPE on a write does.
      if (sig == SIGPIPE) _exit(lost ? 4 : 0);
      _exit(lost && gLinkHangupSignal == sig ? 0 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 0) << sig;
  }
}

TEST(LinkDrop, HangUpReachesThePeer) {
  for (PeerKind kind : {kSocket, kPty}) {
    LinkPeer p(kind);
    LinkOpen(p.link, p.link);
    LinkSendStr("NO CARRIER");
    LinkDropDtr();
    EXPECT_FALSE(LinkCarrier());
    // The peer gets what was sent, then the end of the link.
    EXPECT_EQ(p.Read(300), "NO CARRIER") << kind;
    char b;
    pollfd pf{p.peer, POLLIN, 0};
    ASSERT_EQ(poll(&pf, 1, 1000), 1);
    EXPECT_LE(read(p.peer, &b, 1), 0) << kind;
  }
}

TEST(LinkLocal, EveryFunctionIsHarmlessWithoutALink) {
  LinkClose();
  EXPECT_FALSE(LinkIsOpen());
  EXPECT_TRUE(LinkCarrier());
  EXPECT_FALSE(LinkDataWaiting());
  EXPECT_EQ(LinkReceive(), 0);
  LinkSend('x');
  LinkSendStr("abc");
  LinkFlush();
  LinkHandOver();
  LinkTakeBack();
  LinkDropDtr();
  EXPECT_EQ(LinkInputFd(), -1);
  EXPECT_EQ(LinkOutputFd(), -1);
  EXPECT_TRUE(LinkCarrier());
}

TEST(LinkOrder, ManyBytesArriveInOrderAndNoneIsLost) {
  LinkPeer p(kSocket);
  LinkOpen(p.link, p.link);
  std::string sent;
  for (int i = 0; i < 20000; ++i) sent.push_back(static_cast<char>('a' + i % 26));
  p.Send(sent);
  std::string got;
  int64_t end = MonotonicMs() + 5000;
  while (got.size() < sent.size() && MonotonicMs() < end) {
    if (LinkDataWaiting())
      got.push_back(static_cast<char>(LinkReceive()));
    else
      SleepMs(1);
  }
  EXPECT_EQ(got, sent);
}

// A flood is left in the kernel: the link reads only a few KiB ahead of
// what the door takes, and every byte still arrives in order.
TEST(LinkInputCap, ReadsOnlyAFewKilobytesAhead) {
  LinkPeer p(kSocket);
  LinkOpen(p.link, p.link);
  std::string sent;
  for (int i = 0; i < 100000; ++i) sent.push_back(static_cast<char>('a' + i % 23));
  p.Send(sent);
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(LinkDataWaiting());
  int pending = 0;
  ASSERT_EQ(ioctl(p.link, FIONREAD, &pending), 0);
  EXPECT_GE(pending, static_cast<int>(sent.size()) - 8192) << "the rest stays with the sender";
  EXPECT_TRUE(LinkCarrier());
  EXPECT_EQ(ReceiveAll(), sent);
}

// A hang-up is seen while the link holds unread bytes it will not take yet.
TEST(LinkInputCap, HangUpIsSeenWithAFullQueue) {
  for (PeerKind kind : {kSocket, kPty}) {
    LinkPeer p(kind);
    LinkOpen(p.link, p.link);
    p.Send(std::string(3000, 'z'));
    int64_t end = MonotonicMs() + 2000;
    while (MonotonicMs() < end && !LinkDataWaiting()) SleepMs(1);
    SleepMs(20);
    EXPECT_TRUE(LinkCarrier());
    close(p.peer);
    p.peer = -1;
    end = MonotonicMs() + 2000;
    while (MonotonicMs() < end && LinkCarrier()) SleepMs(5);
    EXPECT_FALSE(LinkCarrier()) << kind;
  }
}

int gStallCalls = 0;
void CountStall() { ++gStallCalls; }
void DropOnStall() {
  ++gStallCalls;
  LinkDiscardOutput();
}

// A caller who stops reading: the flush gives up after the stall limit (the
// link counts as lost), and the stall hook runs meanwhile so the door can
// keep its time limit; a hook that drops the output ends the wait at once.
TEST(LinkStall, OutputWaitIsBoundedAndWatched) {
  struct Case {
    void (*hook)();
    bool carrierAfter;
  } cases[] = {{CountStall, false}, {DropOnStall, true}};
  for (PeerKind kind : {kSocket, kPty})
  for (const Case& c : cases) {
    LinkPeer p(kind);
    LinkOpen(p.link, p.link);
    LinkSetStallLimitMs(400);
    LinkSetStallHook(c.hook);
    gStallCalls = 0;
    int64_t start = MonotonicMs();
    LinkSendStr(std::string(8 << 20, 'x'));   // far more than the socket holds
    LinkFlush();
    int64_t took = MonotonicMs() - start;
    EXPECT_LT(took, 3000) << kind;
    EXPECT_GE(gStallCalls, 1) << kind;
    EXPECT_EQ(LinkCarrier(), c.carrierAfter) << kind;
    if (c.carrierAfter) {
      std::string got = p.Read(100);
      LinkSendStr("dropped");
      LinkFlush();
      EXPECT_EQ(p.Read(100).find("dropped"), std::string::npos) << "output stays dropped";
    }
    LinkSetStallHook(nullptr);
    LinkSetStallLimitMs(0);
  }
}

// The open file of a tty link is shared with the BBS (and with the drivers
// the door starts): a flush stuck on a full pty never makes it non-blocking
// for them, while it waits or between its writes.
TEST(LinkStall, SharedTtyStaysBlockingWhileAFlushWaits) {
  LinkPeer p(kPty);
  LinkOpen(p.link, p.link);
  LinkSetStallLimitMs(300);
  std::atomic<bool> flushing{true};
  std::atomic<int> looks{0}, nonBlocking{0};
  std::thread watcher([&] {
    while (flushing) {
      int flags = fcntl(p.link, F_GETFL);
      ++looks;
      if (flags >= 0 && (flags & O_NONBLOCK)) ++nonBlocking;
      SleepMs(1);
    }
  });
  LinkSendStr(std::string(1 << 20, 'x'));   // far more than the pty holds; nobody reads
  LinkFlush();
  flushing = false;
  watcher.join();
  EXPECT_FALSE(LinkCarrier());   // the stall limit ended it
  EXPECT_GT(looks, 50);
  EXPECT_EQ(nonBlocking, 0);
  LinkSetStallLimitMs(0);
}

// The far end's hang-up is found without reading: what a driver would read
// stays where it is.
TEST(LinkPeerGone, FoundWithoutTakingInput) {
  for (PeerKind kind : {kSocket, kPty}) {
    LinkPeer p(kind);
    LinkOpen(p.link, p.link);
    p.Send("for the driver");
    SleepMs(20);
    EXPECT_FALSE(LinkPeerGone());
    int pending = 0;
    ASSERT_EQ(ioctl(p.link, FIONREAD, &pending), 0);
    EXPECT_EQ(pending, 14) << kind;
    close(p.peer);
    p.peer = -1;
    SleepMs(20);
    EXPECT_TRUE(LinkPeerGone()) << kind;
    EXPECT_FALSE(LinkCarrier());
  }
}

}  // namespace

namespace {

// The caller's width: the pty's size at open, then what the caller reports;
// 80 without a tty or a report.
TEST(LinkWidth, FromTheTtyAndFromTheCaller) {
  struct Case {
    PeerKind kind;
    int ptyCols;
    int expected;
  } cases[] = {{kPty, 132, 132}, {kPty, 80, 80}, {kSocket, 0, 80}};
  for (const Case& c : cases) {
    LinkPeer p(c.kind);
    if (c.kind == kPty) {
      winsize ws{};
      ws.ws_col = static_cast<unsigned short>(c.ptyCols);
      ws.ws_row = 40;
      ASSERT_EQ(ioctl(p.link, TIOCSWINSZ, &ws), 0);
    }
    LinkOpen(p.link, p.link);
    EXPECT_EQ(LinkColumns(), c.expected);
    LinkSetColumns(100);
    EXPECT_EQ(LinkColumns(), 100);
    LinkSetColumns(0);   // no width at all is no report
    EXPECT_EQ(LinkColumns(), 100);
    LinkClose();
  }
  EXPECT_EQ(LinkColumns(), 80);
}

// Keys already queued are answered without a flush, so the echo of a typed
// burst leaves in one write once the keys run out.
TEST(LinkOutput, QueuedKeysAnswerWithoutAFlush) {
  LinkPeer p(kSocket);
  LinkOpen(p.link, p.link);
  p.Send("xy");
  Absorb(p.link);
  LinkSend('a');
  EXPECT_TRUE(LinkDataWaiting());
  EXPECT_EQ(LinkReceive(), 'x');
  EXPECT_TRUE(LinkDataWaiting());
  EXPECT_EQ(LinkReceive(), 'y');
  LinkSend('b');
  EXPECT_EQ(p.Read(30), "") << "nothing written while keys were queued";
  EXPECT_FALSE(LinkDataWaiting());
  EXPECT_EQ(p.Read(200), "ab") << "one flush once none is left";
}

// Standard error that is the link itself stays known as the link after a
// hang-up has moved the link's descriptors to /dev/null.
TEST(LinkStderr, SharedStderrIsKnownAfterTheHangUp) {
  LinkPeer p(kPty);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = dup(p.link);
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    LinkOpen(0, 1);
    if (!LinkSharesStderr()) _exit(10);
    LinkDropDtr();
    if (!LinkSharesStderr()) _exit(11);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  LinkPeer s(kSocket);
  LinkOpen(s.link, s.link);
  EXPECT_FALSE(LinkSharesStderr());
}

}  // namespace
