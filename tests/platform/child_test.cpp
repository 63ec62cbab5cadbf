#include "platform/child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/link.h"
#include "support/tempdir.h"

namespace {

// Puts COMSPEC back when the test ends, also after a failed ASSERT. `had` keeps an unset variable
// apart from an empty one.
struct ComspecGuard {
  std::string saved;
  bool had;
  ComspecGuard() {
    const char* c = std::getenv("COMSPEC");
    had = c != nullptr;
    if (c) saved = c;
  }
  ~ComspecGuard() {
    if (had)
      setenv("COMSPEC", saved.c_str(), 1);
    else
      unsetenv("COMSPEC");
  }
};

TEST(Child, InterpreterIsComspecOrTheShell) {
  ComspecGuard g;
  unsetenv("COMSPEC");
  EXPECT_EQ(CommandInterpreter(), "/bin/sh");
  setenv("COMSPEC", "", 1);
  EXPECT_EQ(CommandInterpreter(), "/bin/sh");
  setenv("COMSPEC", "/bin/bash", 1);
  EXPECT_EQ(CommandInterpreter(), "/bin/bash");
}

TEST(Child, RunsTheLineWithTheGivenDescriptors) {
  ComspecGuard g;
  unsetenv("COMSPEC");
  EXPECT_EQ(RunCommandLine("exit 7", -1, -1, -1), 7);
  EXPECT_EQ(RunCommandLine("/C exit 3", -1, -1, -1), 3);  // the DOS form
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  // -1 standard input is /dev/null: read sees the end at once.
  EXPECT_EQ(RunCommandLine("echo out; read x || echo eof >&2", -1, out[1], err[1]), 0);
  // ReadToEnd sees the end of a pipe once every write end is closed, so the test's own copies have
  // to go first.
  close(out[1]);
  close(err[1]);
  EXPECT_EQ(ReadToEnd(out[0]), "out\n");
  EXPECT_EQ(ReadToEnd(err[0]), "eof\n");
  close(out[0]);
  close(err[0]);
}

TEST(Child, MissingInterpreterCannotStart) {
  ComspecGuard g;
  setenv("COMSPEC", "/nonexistent/command.com", 1);
  EXPECT_EQ(RunCommandLine("exit 0", -1, -1, -1), -1);
  EXPECT_EQ(RunInterpreter(-1, -1, -1), -1);
}

TEST(Child, InteractiveInterpreterReadsItsInput) {
  ComspecGuard g;
  unsetenv("COMSPEC");
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  // The arithmetic shows that the shell ran the line: an echo of the input would contain $((6*7))
  // and not 42.
  ASSERT_EQ(write(in[1], "echo shell-$((6*7))\nexit 4\n", 27), 27);
  close(in[1]);
  EXPECT_EQ(RunInterpreter(in[0], out[1], out[1]), 4);
  close(out[1]);
  EXPECT_NE(ReadToEnd(out[0]).find("shell-42"), std::string::npos);
  close(in[0]);
  close(out[0]);
}

// The child runs in its own process group but must still be able to read the
// controlling terminal it is given (a headless door hands its link pty over).
TEST(Child, ReadsAControllingTerminalOnStandardInput) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    // A terminal can become the controlling one only for a session leader, so setsid has to come
    // before TIOCSCTTY.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    unsetenv("COMSPEC");
    int r = RunCommandLine("read line; echo got:$line", slave, slave, slave);
    // _exit keeps the forked copy from returning into gtest and running the remaining tests.
    _exit(r == 0 ? 0 : 10 + r);
  }
  close(slave);
  ASSERT_EQ(write(master, "abc\n", 4), 4);
  std::string seen;
  int64_t end = MonotonicMs() + 5000;
  // The terminal may echo "abc" by itself, so the loop waits for "got:abc", which the shell has to
  // print.
  while (seen.find("got:abc") == std::string::npos && MonotonicMs() < end) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) == 1) {
      char buf[256];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
    }
  }
  EXPECT_NE(seen.find("got:abc"), std::string::npos) << seen;
  int status = 0;
  end = MonotonicMs() + 5000;
  pid_t r = 0;
  while ((r = waitpid(pid, &status, WNOHANG)) == 0 && MonotonicMs() < end) SleepMs(10);
  if (r == 0) kill(pid, SIGKILL), waitpid(pid, &status, 0);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A BBS ends a door whose caller left with SIGHUP: the child goes too and the
// door gets control back at once.
TEST(Child, HangUpSignalEndsTheChild) {

  char tmpl[] = "/tmp/orvel-child-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  // This file appears if the shell outlives its sleep and goes on to touch.
  std::string marker = std::string(tmpl) + "/grandchild-ran";
  pid_t pid = fork();
  if (pid == 0) {
    unsetenv("COMSPEC");
    // Has to come before the signal arrives, as SIGHUP by default would kill this process and
    // WIFEXITED would be false.
    LinkCatchSignals();
    int64_t start = MonotonicMs();
    // The shell's own child must be ended too (the whole group).
    RunCommandLine("sleep 30; touch " + marker, -1, -1, -1);
    _exit(MonotonicMs() - start < 5000 ? 0 : 1);
  }
  // Gives the child time to set up its handler and start the shell. The signal then goes to that
  // one process, which has to end the shell's group itself.
  SleepMs(200);
  kill(pid, SIGHUP);
  int status = 0;
  int64_t end = MonotonicMs() + 8000;
  pid_t r = 0;
  while ((r = waitpid(pid, &status, WNOHANG)) == 0 && MonotonicMs() < end) SleepMs(10);
  if (r == 0) kill(pid, SIGKILL), waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
  rmdir(tmpl);
}

}  // namespace
