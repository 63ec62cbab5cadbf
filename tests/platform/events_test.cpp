#include "platform/events.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/clock.h"
#include "platform/keydecoder.h"
#include "platform/link.h"
#include "platform/pollfds.h"
#include "platform/terminal.h"

namespace {

struct EventsOnSocket : ::testing::Test {
  int peer = -1, link = -1;
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    peer = sv[0];
    link = sv[1];
    LinkOpen(link, link);
    // A hang-up signal raised in an earlier test's child leaves a byte in the
    // shared signal pipe, which would wake this test's first wait.
    LinkDrainSignalFd();
  }
  void TearDown() override {
    LinkClose();
    if (peer >= 0) close(peer);
    close(link);
  }
};

TEST_F(EventsOnSocket, TimesOutWithoutInputAndWithoutSpinning) {
  int64_t start = MonotonicMs();
  clock_t cpu = clock();
  EXPECT_FALSE(WaitForInput(150));
  int64_t took = MonotonicMs() - start;
  EXPECT_GE(took, 140);
  EXPECT_LT(took, 2000);
  EXPECT_LT(clock() - cpu, CLOCKS_PER_SEC / 20);  // blocked, not busy
}

TEST_F(EventsOnSocket, FlushesPendingOutputBeforeWaiting) {
  LinkSendStr("prompt> ");
  EXPECT_FALSE(WaitForInput(0));
  char buf[16];
  pollfd p{peer, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_EQ(read(peer, buf, sizeof buf), 8);
}

TEST_F(EventsOnSocket, ReturnsWhenTheCallerTypes) {
  pid_t pid = fork();
  if (pid == 0) {
    SleepMs(100);
    ssize_t w = write(peer, "k", 1);
    _exit(w == 1 ? 0 : 1);
  }
  int64_t start = MonotonicMs();
  EXPECT_TRUE(WaitForInput(10000));
  EXPECT_LT(MonotonicMs() - start, 5000);
  EXPECT_EQ(LinkReceive(), 'k');
  waitpid(pid, nullptr, 0);
}

TEST_F(EventsOnSocket, CallerHangingUpCountsAsReady) {
  close(peer);
  peer = -1;
  EXPECT_TRUE(WaitForInput(5000));
  EXPECT_FALSE(LinkCarrier());
  // Once the loss is known the link is not polled again, so waits still wait.
  int64_t start = MonotonicMs();
  WaitForInput(100);
  EXPECT_GE(MonotonicMs() - start, 90);
}

int gHandlerFd = -1;
short gHandlerEvents = 0;
void Handler(int fd, short revents) {
  gHandlerFd = fd;
  gHandlerEvents = revents;
  char b;
  ssize_t r = read(fd, &b, 1);
  (void)r;
}

TEST_F(EventsOnSocket, RegisteredDescriptorsGetTheirHandler) {
  int pfd[2];
  ASSERT_EQ(pipe(pfd), 0);
  RegisterPollFd(pfd[0], Handler);
  ASSERT_EQ(write(pfd[1], "x", 1), 1);
  EXPECT_FALSE(WaitForInput(5000));  // not link or key input
  EXPECT_EQ(gHandlerFd, pfd[0]);
  EXPECT_TRUE(gHandlerEvents & POLLIN);
  UnregisterPollFd(pfd[0]);
  gHandlerFd = -1;
  ASSERT_EQ(write(pfd[1], "x", 1), 1);
  WaitForInput(20);
  EXPECT_EQ(gHandlerFd, -1);
  close(pfd[0]);
  close(pfd[1]);
}

// A hang-up signal during an endless wait ends the wait (the door then sees
// the carrier loss), also when it arrives just before the wait starts.
TEST_F(EventsOnSocket, HangUpSignalEndsAnEndlessWait) {
  for (int delayMs : {0, 100}) {
    pid_t pid = fork();
    if (pid == 0) {
      LinkDrainSignalFd();  // the pipe is shared with earlier forks
      if (delayMs == 0) raise(SIGHUP);
      bool r = WaitForInput(-1);
      _exit(r && !LinkCarrier() ? 0 : 1);
    }
    SleepMs(delayMs);
    kill(pid, SIGHUP);
    int status = 0;
    int64_t end = MonotonicMs() + 5000;
    pid_t r = 0;
    while ((r = waitpid(pid, &status, WNOHANG)) == 0 && MonotonicMs() < end) SleepMs(10);
    if (r == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status)) << delayMs;
    EXPECT_EQ(WEXITSTATUS(status), 0) << delayMs;
  }
}

// A test's event source stands in for the terminal: each turn of a key wait
// gives it a call, what it queues is the waiting input, and with it set a
// wait never blocks, not even an endless one, while pending output still
// reaches the caller.
int gSourceTurns = 0;
void TypeOnSecondTurn() {
  if (++gSourceTurns == 2) TermPushKey(PcKey{'k', 0});
}

TEST_F(EventsOnSocket, InputSourceDrivesTheWaitWithoutBlocking) {
  gTerm.keys.clear();
  gSourceTurns = 0;
  SetInputSource(TypeOnSecondTurn);
  ASSERT_TRUE(InputSourceSet());
  LinkSendStr("out");
  int64_t start = MonotonicMs();
  InputTurn();
  EXPECT_FALSE(WaitForInput(-1));
  InputTurn();
  EXPECT_TRUE(WaitForInput(-1));
  EXPECT_LT(MonotonicMs() - start, 1000);
  SetInputSource(nullptr);
  EXPECT_FALSE(InputSourceSet());
  InputTurn();
  EXPECT_EQ(gSourceTurns, 2);
  ASSERT_TRUE(TermKeyWaiting());
  EXPECT_EQ(TermReadKey().ch, 'k');
  char buf[8] = {};
  EXPECT_EQ(read(peer, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "out");
}

}  // namespace
