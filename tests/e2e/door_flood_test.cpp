// A caller who floods the link with bytes that are no keys: the door's
// memory stays where an idle door's is and the next key is answered at once,
// on a pty and through the telnet front end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "door/menu.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"
#include "support/telnetpeer.h"

namespace {

constexpr int kWait = 10000;
#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the door runs many times slower and every freed
// block sits in the sanitizer's quarantine, so resident memory says nothing:
// a shorter flood, the memory check left to the plain build, and the answer
// to Q given the sanitizer's slowdown on the backlog the kernel still holds.
constexpr bool kMemoryIsMeaningful = false;
constexpr size_t kFloodBytes = 4u << 20;
constexpr int kAnswerMs = 8000;
constexpr size_t kChatFloodMin = 10000;
#else
constexpr bool kMemoryIsMeaningful = true;
constexpr size_t kFloodBytes = 100u << 20;
constexpr int kAnswerMs = 1000;
constexpr size_t kChatFloodMin = 100000;   // bytes typed in the first two seconds of the chat flood
#endif
// Peak resident memory may grow this much over an idle door's during a flood
// (allocator noise, a few pages of stack); a buffered flood would be megabytes.
constexpr long kRssMarginKb = 1024;

// Bytes no menu key matches: digits, unused letters and 8-bit bytes
// (no ESC, ENTER, BS or 0xE0/0xFF, which start sequences of their own).
std::string FloodBlock() {
  std::string b;
  const std::string plain = "0123456789abcdefhijklmnotv.,;:-_=+!";
  while (b.size() < 60000) {
    b += plain;
    for (int c = 0x80; c < 0xE0; c += 7) b += static_cast<char>(c);
  }
  return b;
}

// VmHWM (peak resident set) of a process in KiB, -1 when unreadable.
long PeakRssKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Writes `total` bytes to `fd` while reading (and dropping) what comes back
// on `readFd`, so neither side blocks. False when the writes fail.
bool Flood(int fd, int readFd, size_t total) {
  const std::string block = FloodBlock();
  size_t sent = 0, off = 0;
  while (sent < total) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {readFd, POLLIN, 0}};
    if (poll(p, 2, 5000) <= 0) return false;
    if (p[1].revents & POLLIN) {
      char sink[65536];
      if (read(readFd, sink, sizeof sink) <= 0) return false;
    }
    if (p[0].revents & POLLOUT) {
      size_t n = std::min(block.size() - off, total - sent);
      ssize_t w = write(fd, block.data() + off, n);
      if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (w > 0) {
        sent += static_cast<size_t>(w);
        off = (off + static_cast<size_t>(w)) % block.size();
      }
    }
    if (p[0].revents & (POLLERR | POLLHUP)) return false;
  }
  return true;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct FloodTest : ::testing::Test {
  DoorNode node;
  std::string menu = BuiltInMenu();
  void SetUp() override {
    ASSERT_TRUE(node.Ready());
    ASSERT_TRUE(node.WriteMessage("THE-CURRENT-MESSAGE"));
  }
};

TEST_F(FloodTest, PtyFloodCostsNoMemoryAndQStillQuits) {
  ASSERT_TRUE(node.WriteConfig());
  ASSERT_TRUE(node.WriteDorinfo());
  PtyProcess door;
  PtyOptions o;
  o.cwd = node.nodeDir;
  ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
  ASSERT_TRUE(PtyReadUntil(door, menu, kWait));
  PtyDrain(door, 200);
  long idle = PeakRssKb(door.pid);
  ASSERT_GT(idle, 0);

  ASSERT_TRUE(Flood(door.callerFd, door.callerFd, kFloodBytes));
  long peak = PeakRssKb(door.pid);
  if (kMemoryIsMeaningful) {
    EXPECT_LT(peak - idle, kRssMarginKb) << "idle " << idle << " KiB, after the flood " << peak << " KiB";
  }

  int64_t start = NowMs();
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWait));
  EXPECT_LT(NowMs() - start, kAnswerMs) << "Q after the flood";
  EXPECT_EQ(door.exitCode, 0);
}

TEST_F(FloodTest, TelnetFloodCostsNoMemoryAndQStillQuits) {
  ASSERT_TRUE(node.WriteConfig({"DropFileType=2"}));
  PtyProcess server;
  int port = StartTelnetd(server, {"-1"}, node.nodeDir, node.Door());
  ASSERT_GT(port, 0);
  SockPeer caller;
  ASSERT_TRUE(SockConnect(caller, port));
  ASSERT_TRUE(SockReadUntil(caller, menu, kWait));
  // The door is the front end's only child.
  std::string pids;
  {
    std::ifstream f("/proc/" + std::to_string(server.pid) + "/task/" + std::to_string(server.pid) + "/children");
    std::getline(f, pids);
  }
  pid_t doorPid = static_cast<pid_t>(std::atoi(pids.c_str()));
  ASSERT_GT(doorPid, 0);
  long idle = PeakRssKb(doorPid);
  ASSERT_GT(idle, 0);

  ASSERT_TRUE(Flood(caller.fd, caller.fd, kFloodBytes));
  long peak = PeakRssKb(doorPid);
  if (kMemoryIsMeaningful) {
    EXPECT_LT(peak - idle, kRssMarginKb) << "idle " << idle << " KiB, after the flood " << peak << " KiB";
  }

  int64_t start = NowMs();
  ASSERT_TRUE(SockSend(caller, "q"));
  ASSERT_TRUE(SockWaitClosed(caller, kWait));
  EXPECT_LT(NowMs() - start, kAnswerMs) << "Q after the flood";
  EXPECT_TRUE(PtyWaitExit(server, kWait));
}

// The text the caller's terminal puts on rows [first, last]: cursor
// positions are followed, other sequences skipped (enough for the chat, which
// places its cursor before every key of the other side).
std::string TextOnRows(const std::string& out, int first, int last) {
  std::string text;
  int row = 1;
  for (size_t i = 0; i < out.size(); ++i) {
    char c = out[i];
    if (c == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      size_t j = i + 2;
      while (j < out.size() && (out[j] < 0x40 || out[j] > 0x7E)) ++j;
      if (j < out.size() && out[j] == 'H') row = std::atoi(out.c_str() + i + 2);
      if (row < 1) row = 1;
      i = j;
    } else if (c == '\n') {
      ++row;
    } else if (static_cast<unsigned char>(c) >= 0x20 && row >= first && row <= last) {
      text += c;
    }
  }
  return text;
}

// Floods the caller side with chat text (letters and blanks, no ESC) while
// reading both sides, until `done` holds or `ms` pass. True when it held.
template <typename Done>
bool FloodWhile(PtyProcess& door, Done done, int ms, size_t& sent) {
  std::string block;
  while (block.size() < 4096) block += "flood text of a caller who never stops ";
  int64_t end = NowMs() + ms;
  // A blocking write would wait for room the door makes only by echoing,
  // which waits for this side to read: never block on either.
  int flags = fcntl(door.callerFd, F_GETFL);
  fcntl(door.callerFd, F_SETFL, flags | O_NONBLOCK);
  struct Restore {
    int fd, flags;
    ~Restore() { fcntl(fd, F_SETFL, flags); }
  } restore{door.callerFd, flags};
  while (NowMs() < end) {
    if (done()) return true;
    pollfd p[2] = {{door.callerFd, POLLIN | POLLOUT, 0}, {door.sysopFd, POLLIN, 0}};
    if (poll(p, 2, 20) < 0) return false;
    char buf[65536];
    // The echo is many times the typing: read all of it before typing more.
    for (int i = 0; i < 64 && (p[0].revents & POLLIN); ++i) {
      ssize_t n = read(door.callerFd, buf, sizeof buf);
      if (n > 0) door.callerOut.append(buf, static_cast<size_t>(n));
      pollfd again{door.callerFd, POLLIN, 0};
      if (n <= 0 || poll(&again, 1, 0) <= 0) break;
    }
    if (p[1].revents & POLLIN) {
      ssize_t n = read(door.sysopFd, buf, sizeof buf);
      if (n > 0) door.sysopOut.append(buf, static_cast<size_t>(n));
    }
    if (p[0].revents & POLLOUT) {
      ssize_t w = write(door.callerFd, block.data(), block.size());
      if (w > 0) sent += static_cast<size_t>(w);
    }
  }
  return done();
}

// A caller flooding the split-screen chat: the sysop's text still reaches
// the caller at once and the sysop's ESC ends the chat at once.
TEST_F(FloodTest, ChatFloodNeverHoldsTheSysopsKeys) {
  ASSERT_TRUE(node.WriteConfig());
  ASSERT_TRUE(node.WriteDorinfo());
  PtyProcess door;
  PtyOptions o;
  o.control = kCtlSysop;
  o.cwd = node.nodeDir;
  ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
  ASSERT_TRUE(PtyReadUntil(door, menu, kWait));
  PtyDrain(door, 100);
  long idle = PeakRssKb(door.pid);
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(PtySysopWrite(door, "\x1b" "c"));
  ASSERT_TRUE(PtyReadUntil(door, "Ctrl + W to clear your screen", kWait, mark));

  size_t sent = 0;
  FloodWhile(door, [] { return false; }, 2000, sent);   // the flood is on
  ASSERT_GT(sent, kChatFloodMin);
  ASSERT_TRUE(PtySysopWrite(door, "SYSOP-SAYS-HI"));
  int64_t start = NowMs();
  mark = door.callerOut.size();
  EXPECT_TRUE(FloodWhile(
      door,
      [&] { return TextOnRows(door.callerOut.substr(mark), 2, 11).find("SYSOP-SAYS-HI") != std::string::npos; },
      kWait, sent));
  EXPECT_LT(NowMs() - start, kAnswerMs) << "the sysop's text reaches the caller during the flood";

  ASSERT_TRUE(PtySysopWrite(door, "\x1b"));
  start = NowMs();
  mark = door.callerOut.size();
  EXPECT_TRUE(FloodWhile(door, [&] { return door.callerOut.find("Chat mode ended.", mark) != std::string::npos; },
                         kWait, sent));
  EXPECT_LT(NowMs() - start, kAnswerMs) << "ESC ends the chat during the flood";
  long peak = PeakRssKb(door.pid);
  if (kMemoryIsMeaningful) {
    EXPECT_LT(peak - idle, kRssMarginKb) << "idle " << idle << " KiB, after " << sent << " bytes " << peak << " KiB";
  }
}

}  // namespace
