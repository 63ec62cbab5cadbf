/*
 * Checks how a program ends: the DOS error number chosen for an errno, the message that goes with
 * it, and the hooks that run on the way out. Code that ends the process runs in a child, either
 * through EXPECT_EXIT or through RunWithCallerLink, and the parent judges the exit status and the
 * bytes left on stderr or the link. The hooks write single marks straight to a descriptor, so the
 * order of those marks is the order in which the hooks ran.
 */
#include "platform/runerror.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exit.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "support/tempdir.h"

namespace {

TEST(DosErrorNumbers, FollowTheDosTable) {
  struct Case {
    int err;
    bool writing;
    int dos;
  } cases[] = {
      {ENOENT, false, 2},  {ENOTDIR, true, 3},  {EMFILE, false, 4}, {ENFILE, true, 4},
      {EACCES, true, 5},   {EPERM, true, 5},    {EROFS, true, 5},   {EIO, false, 100},
      {EIO, true, 101},    {ENOSPC, true, 101}, {EDQUOT, true, 101}, {EBADF, false, 103},
      {EINVAL, false, 100}, {EINVAL, true, 101},
  };
  // The direction decides only where the errno has no DOS number of its own: EIO and EINVAL give
  // 100 when reading and 101 when writing.
  for (const auto& c : cases) EXPECT_EQ(DosErrorNumber(c.err, c.writing), c.dos) << c.err;
}

TEST(RunTimeErrors, MessageOnStderrAndExitCode) {
  EXPECT_EXIT(RunTimeError(101, "write", "/x/ORVEL.CFG", ENOSPC), ::testing::ExitedWithCode(101),
              "Runtime error 101: write /x/ORVEL.CFG: No space left on device");
  EXPECT_EXIT(RunTimeErrorErrno("create", "/ro/N.ANS", true, EROFS), ::testing::ExitedWithCode(5),
              "Runtime error 5: create /ro/N.ANS: Read-only file system");
}

// Shows, from inside the ending program, which local screen rows carry text.
void DumpScreen() {
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line;
    // Screen coordinates count from 1, column first; the blanks that pad the row are cut off
    // below, so an untouched row prints nothing.
    for (int col = 1; col <= kScreenCols; ++col) line.push_back(static_cast<char>(PcGetCell(col, row).ch));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) {
      line = "SCREEN:" + line + "\n";
      ssize_t r = write(2, line.data(), line.size());
      (void)r;
    }
  }
}

TEST(RunTimeErrors, MessageAlsoOnTheLocalScreenOnALineOfItsOwn) {
  // The text leaves the cursor in mid-row, so the message has to start on the next row. DumpScreen
  // runs as an exit hook and can therefore show only what was on the screen before the hooks
  // began.
  EXPECT_EXIT(
      {
        PcReset();
        PcWrite("half a line");
        AddExitHook(DumpScreen);
        RunTimeError(100, "read", "DORINFO1.DEF", EIO);
      },
      ::testing::ExitedWithCode(100),
      "SCREEN:half a line\nSCREEN:Runtime error 100: read DORINFO1.DEF: Input/output error\n");
}

void HookA() { ssize_t r = write(2, "A", 1); (void)r; }
void HookB() { ssize_t r = write(2, "B", 1); (void)r; }
void HookExitAgain() { ExitProgram(9); }  // a hook that ends the program itself

TEST(ExitHooks, RunNewestFirstAndOnlyOnce) {
  EXPECT_EXIT(
      {
        AddExitHook(HookA);
        AddExitHook(HookB);
        ExitProgram(7);
      },
      ::testing::ExitedWithCode(7), "^BA$");
  // B runs first, then HookExitAgain ends the program a second time: the remaining hook A still
  // runs, none is repeated, and the later code 9 replaces 100.
  EXPECT_EXIT(
      {
        AddExitHook(HookA);
        AddExitHook(HookExitAgain);
        AddExitHook(HookB);
        RunTimeError(100, "read", "f", EIO);
      },
      ::testing::ExitedWithCode(9), "^BA$");
}

void FlushX() { ssize_t r = write(2, "X", 1); (void)r; }
void FlushY() { ssize_t r = write(2, "Y", 1); (void)r; }

TEST(ExitHooks, FlushesRunFirstOldestFirst) {
  // The second argument is a flush. X and Y run in the order they were added, before the hooks B
  // and A in reverse order; a null hook may carry a flush alone.
  EXPECT_EXIT(
      {
        AddExitHook(HookA, FlushX);
        AddExitHook(nullptr, FlushY);
        AddExitHook(HookB);
        ExitProgram(7);
      },
      ::testing::ExitedWithCode(7), "^XYBA$");
}

// Runs `body` in a child whose caller link is one end of a socket pair;
// what the other end received, and how the child ended.
struct LinkedEnd {
  std::string received;
  int status = 0;
};
LinkedEnd RunWithCallerLink(void (*body)(int linkFd)) {
  LinkedEnd end;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return end;
  pid_t pid = fork();
  if (pid == 0) {
    close(sv[0]);
    body(sv[1]);
    _exit(0);
  }
  // While the parent holds this end too, the socket never reports end of file and the read below
  // would not finish. Reading before waitpid also keeps a child with much output from blocking on
  // a full socket.
  close(sv[1]);
  ReadToEnd(sv[0], end.received);
  close(sv[0]);
  waitpid(pid, &end.status, 0);
  return end;
}

// A hook added after the link was opened finds the link's output gone out.
int gLinkPeerSide = -1;
void WriteMarkOnLink() { ssize_t r = write(gLinkPeerSide, "|restored", 9); (void)r; }

TEST(ExitHooks, LinkOutputLeavesBeforeAnyRestore) {
  LinkedEnd end = RunWithCallerLink([](int fd) {
    LinkOpen(fd, fd);
    gLinkPeerSide = fd;
    AddExitHook(WriteMarkOnLink);
    // This goes through the link while the hook writes to the descriptor directly, so "bye" comes
    // first only if the link was flushed before the hook ran.
    LinkSendStr("bye");
    ExitProgram(3);
  });
  ASSERT_TRUE(WIFEXITED(end.status));
  EXPECT_EQ(WEXITSTATUS(end.status), 3);
  EXPECT_EQ(end.received, "bye|restored");
}

// Standard error that is the caller's link stays silent: the caller must
// never see local complaints.
TEST(RunTimeErrors, NothingGoesToTheCallerLink) {
  LinkedEnd end = RunWithCallerLink([](int fd) {
    // With stderr on the same socket, a stray local message would turn up in the received bytes.
    dup2(fd, 2);
    LinkOpen(fd, fd);
    LinkSendStr("bye");
    StderrLine("local only");
    RunTimeError(5, "create", "N.ANS", EACCES);
  });
  ASSERT_TRUE(WIFEXITED(end.status));
  EXPECT_EQ(WEXITSTATUS(end.status), 5);
  EXPECT_EQ(end.received, "bye");  // the flushed link output, and nothing else
}

}  // namespace
