/*
 * Tests writing a whole buffer to a pipe when single writes fall short: a full pipe, interrupting
 * signals, a non-blocking descriptor and a closed reader. Where data must arrive complete, a
 * second thread drains the pipe while the test writes, and the result is compared with a pattern.
 * The write end has to be closed before the join, since the reader stops only at end of file or an
 * error.
 */
#include "platform/writeall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

// Bytes that show where a piece went missing or came twice.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // i * 7 alone repeats every 256 bytes; the i / 251 term shifts it, so byte 0 is 0 but byte 256
  // is 1, and a lost block of 256 shows.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

struct Pipe {
  // -1 marks an end as closed. A test that closes one early must store it, or the destructor
  // closes that number again.
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe2(fd, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
};

// Reads until end of file, `pauseMs` between reads of at most `chunk` bytes;
// SIGALRM stays with the writing thread.
std::string ReadAllSlowly(int fd, size_t chunk, int pauseMs) {
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
  std::string got;
  std::string buf(chunk, '\0');
  for (;;) {
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return got;
    got.append(buf.data(), static_cast<size_t>(n));
  }
}

TEST(WriteAll, TakesSeveralCallsForMoreThanThePipeHolds) {
  Pipe p;
  std::string data = Pattern(1 << 20);
  std::string got;
  std::thread reader([&] { got = ReadAllSlowly(p.fd[0], 65536, 0); });
  EXPECT_EQ(WriteAll(p.fd[1], data.data(), data.size()), data.size());
  close(p.fd[1]);
  p.fd[1] = -1;
  reader.join();
  EXPECT_TRUE(got == data);
}

// Must exist although it does nothing: the default action of SIGALRM ends the process, and an
// ignored signal interrupts no write.
void OnAlarm(int) {}

TEST(WriteAll, GoesOnAfterInterruptingSignals) {
  struct sigaction sa {}, old {};
  sa.sa_handler = OnAlarm;   // no SA_RESTART: a blocked write returns EINTR
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
  // Fires every 300 microseconds, while the reader pauses 1 ms before each 4096 bytes, so signals
  // land in blocked writes.
  itimerval every{{0, 300}, {0, 300}}, off{};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);

  Pipe p;
  std::string data = Pattern(256 << 10);
  std::string got;
  std::thread reader([&] { got = ReadAllSlowly(p.fd[0], 4096, 1); });
  size_t written = WriteAll(p.fd[1], data.data(), data.size());
  // The timer stops before the old handler returns, else a late alarm could meet the default
  // action.
  setitimer(ITIMER_REAL, &off, nullptr);
  close(p.fd[1]);
  p.fd[1] = -1;
  reader.join();
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_EQ(written, data.size());
  EXPECT_TRUE(got == data);
}

TEST(WriteAll, StopsAtAFullNonBlockingPipeAndSaysWhy) {
  Pipe p;
  ASSERT_EQ(fcntl(p.fd[1], F_SETFL, O_NONBLOCK), 0);
  std::string data = Pattern(1 << 20);
  errno = 0;
  // Nobody reads, so the pipe fills: the count is what fitted, and errno tells why it stopped.
  size_t written = WriteAll(p.fd[1], data.data(), data.size());
  EXPECT_LT(written, data.size());
  EXPECT_GT(written, 0u);
  EXPECT_EQ(errno, EAGAIN);
}

TEST(WriteAll, ReportsAReaderThatHasGone) {
  // Without this, writing to a pipe with no reader would kill the process instead of giving EPIPE.
  sighandler_t old = signal(SIGPIPE, SIG_IGN);
  Pipe p;
  close(p.fd[0]);
  p.fd[0] = -1;
  errno = 0;
  EXPECT_FALSE(WriteAll(p.fd[1], std::string_view("gone")));
  EXPECT_EQ(errno, EPIPE);
  signal(SIGPIPE, old);
}

TEST(WriteAllWaiting, WaitsForRoomOnANonBlockingPipe) {
  Pipe p;
  ASSERT_EQ(fcntl(p.fd[1], F_SETFL, O_NONBLOCK), 0);
  std::string data = Pattern(1 << 20);
  std::string got;
  std::thread reader([&] { got = ReadAllSlowly(p.fd[0], 16384, 0); });
  EXPECT_EQ(WriteAllWaiting(p.fd[1], data.data(), data.size()), data.size());
  close(p.fd[1]);
  p.fd[1] = -1;
  reader.join();
  EXPECT_TRUE(got == data);
}

}  // namespace
