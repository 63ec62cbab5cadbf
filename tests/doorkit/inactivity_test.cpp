// The inactivity limit of the key wait, with a short limit: warning, end,
// and keys that keep the call alive.
#include "doorkit/inactivity.h"

#include <chrono>
#include <string>
#include <thread>

#include "doorkit/keys.h"
#include "kitfixture.h"

namespace {

// Both texts are looked for word for word in what the caller received. The wording is fixed and
// does not follow the short limits set in these tests.
constexpr const char* kWarning = "Are you still there? Press a key within one minute to stay on line.";
constexpr const char* kEnd = "No key pressed for 10 minutes, returning you to the BBS";

struct InactivityTest : ::testing::Test {
  void SetUp() override { kit::ResetKit(); }
  void TearDown() override { SetInactivityLimit(0, 0); }
};

// Waits for keys in a child (taking any that come) until the call ends.
int WaitInChild(int64_t limitMs, int64_t warnMs) {
  // The limit is set inside the child, so the test process keeps its own. The loop itself is
  // bounded; the normal way out is the limit ending the call during a wait.
  return kit::ExitCodeOf([=] {
    SetInactivityLimit(limitMs, warnMs);
    for (int i = 0; i < 1000; ++i) {
      if (KeyAvailable()) GetKey();
      WaitForKeyEvent(1000);
    }
  });
}

// Polls in steps of 20 ms so that the deadline is looked at even when nothing arrives. A closed
// link or a read error ends it early.
std::string ReadFor(int fd, int ms) {
  std::string s;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buf[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 20};
    if (poll(&p, 1, 20) > 0) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, static_cast<size_t>(n));
    }
  }
  return s;
}

TEST_F(InactivityTest, SilentCallerIsWarnedThenEnded) {
  kit::Caller c;
  auto t0 = std::chrono::steady_clock::now();
  int code = WaitInChild(400, 200);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(code, 0);
  std::string seen = c.Sent() + ReadFor(c.peer, 50);
  size_t w = seen.find(kWarning), e = seen.find(kEnd);
  ASSERT_NE(w, std::string::npos) << seen;
  ASSERT_NE(e, std::string::npos) << seen;
  EXPECT_LT(w, e);
  EXPECT_GE(ms, 400 + 1800) << "the end pauses as the time limit does";
}

TEST_F(InactivityTest, KeysKeepTheCallAlive) {
  kit::Caller c;
  // Eight keys 100 ms apart, each inside the 150 ms given for the warning; the last comes at about
  // 800 ms.
  std::thread typist([&] {
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      c.Type("x");
    }
  });
  auto t0 = std::chrono::steady_clock::now();
  int code = WaitInChild(300, 150);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  typist.join();
  EXPECT_EQ(code, 0);
  std::string seen = c.Sent() + ReadFor(c.peer, 50);
  // 800 ms of typing plus the limit of 300, less 100 for timing slack, makes 1000 ms.
  EXPECT_GE(ms, 800 + 300 - 100) << "no end while keys came every 100 ms";
  size_t lastKeyAt = seen.find(kWarning);
  EXPECT_NE(lastKeyAt, std::string::npos) << "warned once the keys stopped";
}

}  // namespace
