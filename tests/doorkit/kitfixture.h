// Shared pieces of the door-kit and door tests: a clean kit state (every
// fixture of both starts from ResetKit), the caller on a
// socketpair (whatever the door sends is read back from the peer), the local
// screen as text, and running code in a child to see how it ends.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "doorkit/ansi.h"
#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "doorkit/pollbudget.h"
#include "platform/clock.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/platformfixture.h"
#include "support/tempdir.h"

namespace kit {

// Resets the platform and the kit; no caller.
inline void ResetKit() {
  ResetPlatform();
  gDrop = DropInfo{};
  gDoor = DoorState{};
  ForgetQuietKeyChecks();
  InstallAnsiDevice();
}

// The caller on one end of a socketpair; the door's link on the other.
struct Caller {
  int peer = -1;
  int door = -1;

  Caller() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    door = sv[0];
    peer = sv[1];
    LinkOpen(door, door);
    gDoor.Remote = true;
    gDoor.Baud = 2400;
    gDrop.DropBaud = 2400;
  }
  ~Caller() {
    LinkClose();
    if (door >= 0) close(door);
    if (peer >= 0) close(peer);
  }
  // What the door sent since the last call (flushes the link first).
  std::string Sent() {
    FlushOutput();
    std::string out;
    char buf[4096];
    pollfd p{peer, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(peer, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  void Type(const std::string& bytes) { ASSERT_EQ(write(peer, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  void HangUp() {
    close(peer);
    peer = -1;
  }
};

// A test with a clean kit, an ANSI caller on the link and the local window
// of a call (80x24 above the status line). `sent` keeps every byte the
// caller received through Receive.
class CallerTest : public ::testing::Test {
 protected:
  std::optional<Caller> line;
  std::string sent;

  void SetUp() override {
    ResetKit();
    PcWindow(1, 1, 80, 24);
    line.emplace();
    gDoor.Ansi = true;
  }
  void TearDown() override {
    line.reset();
    ClockUseReal();
  }
  // What reached the caller since the last call (also added to `sent`).
  std::string Receive() {
    std::string got = line->Sent();
    sent += got;
    return got;
  }
  void CallerTypes(const std::string& bytes) { line->Type(bytes); }
};

// The ANSI caller the display-file codes show: Night Owl of Springfield,
// security 10, 47 minutes left.
inline void SetSampleCaller() {
  gDoor.Ansi = true;
  gDrop.UserFullName = "Night Owl";
  gDrop.UserFirstName = "Night";
  gDrop.UserLocation = "Springfield";
  gDrop.DropSecurity = 10;
  gDoor.TimeLeft = 47;
}

// A clean kit for the key waits: an ANSI caller with 30 minutes left.
class AnsiCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKit();
    gDoor.Ansi = true;
    gDoor.TimeLeft = 30;
  }
};

// A clean kit in a fresh temporary directory, the current directory while
// the test lives.
class InTempDirTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string oldCwd;
  void SetUp() override {
    ResetKit();
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : "/";
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
  }
  void TearDown() override {
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE();
  }
};

// Row `row` (1-25) of the local screen as text.
inline std::string ScreenRow(int row) {
  std::string s;
  for (int c = 1; c <= kScreenCols; ++c) s += static_cast<char>(PcGetCell(c, row).ch);
  return s;
}

// Runs `body` in a forked child; returns its exit code (-1 when it did not
// exit normally, 99 when `body` returned).
inline int ExitCodeOf(const std::function<void()>& body) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(99);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Esc(const std::string& s) { return "\x1b" + s; }

}  // namespace kit
