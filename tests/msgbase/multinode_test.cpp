// Several nodes posting at once, and posts killed at every file call: the
// base stays consistent and holds exactly the messages that were written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "msgbase/testbases.h"
#include "platform/filelock.h"

using namespace testbases;

namespace {

constexpr int kNodes = 20;
constexpr int kKillPoints = 60;
constexpr int kPostsPerVictim = 20;

std::vector<std::string> AllIds(const FreshBases& b) { return {b.hudson, b.jam, b.fido}; }

TEST(MultiNode, TwentyProcessesPostAtOnce) {
  TempDir t;
  FreshBases b = MakeAll(t.path);
  for (const std::string& id : AllIds(b)) {
    SCOPED_TRACE(id);
    ASSERT_EQ(PostOne(id, 0), 0);
    ASSERT_EQ(PostOne(id, 1), 0);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> kids;
    for (int i = 0; i < kNodes; ++i) {
      pid_t pid = ::fork();
      if (pid == 0) {
        ::close(go[1]);
        char c;
        if (::read(go[0], &c, 1) != 0) ::_exit(3);  // released when the pipe closes
        ::_exit(PostOne(id, 100 + i) == 0 ? 0 : 1);
      }
      kids.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t pid : kids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    BaseReport r = Check(id);
    EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
    ASSERT_EQ(r.messages.size(), 2u + kNodes);
    ExpectWholeMessages(r);
    std::set<std::string> senders;
    std::set<uint32_t> numbers;
    for (const StoredMessage& m : r.messages) {
      senders.insert(m.from);
      numbers.insert(m.number);
    }
    EXPECT_EQ(senders.size(), 2u + kNodes);
    EXPECT_EQ(numbers.size(), 2u + kNodes);
    if (r.format != MsgFormat::FidoMsg) {
      EXPECT_EQ(*numbers.rbegin(), 2u + kNodes);  // no gaps
      EXPECT_EQ(r.activeCounter, 2u + kNodes);
    }
  }
}

TEST(MultiNode, PostKilledAtAnyFileCallLeavesAConsistentBase) {
  TempDir t;
  FreshBases b = MakeAll(t.path);
  for (const std::string& id : AllIds(b)) {
    SCOPED_TRACE(id);
    ASSERT_EQ(PostOne(id, 0), 0);
    ASSERT_EQ(PostOne(id, 1), 0);
    size_t before = 2;
    int posted = 0, interrupted = 0;
    for (int k = 1; k <= kKillPoints; ++k) {
      SCOPED_TRACE("kill at file call " + std::to_string(k));
      int rc = InChild([&] {
        SharedFaultAfterCalls(k);
        for (int i = 0; i < kPostsPerVictim; ++i)
          if (PostOne(id, 1000 + i) != 0) return 1;
        return 0;
      });
      ASSERT_EQ(rc, kFaultExitCode);  // every point is a real kill
      BaseReport r = Check(id);
      ASSERT_TRUE(r.errors.empty()) << FormatReport(r);
      for (const std::string& w : r.warnings)  // JAM's counter may lag behind the index
        EXPECT_EQ(w.rfind("ActiveMsgs ", 0), 0u) << w;
      ASSERT_GE(r.messages.size(), before);
      ASSERT_LE(r.messages.size(), before + kPostsPerVictim);
      ExpectWholeMessages(r);
      if (!r.notes.empty() || !r.warnings.empty()) ++interrupted;
      posted += static_cast<int>(r.messages.size() - before);
      before = r.messages.size();
    }
    EXPECT_GT(posted, 0);
    if (id[0] != 'f') {
      EXPECT_GT(interrupted, 0);  // the half-done states were seen
    }
    // A later post puts right what the killed ones left and goes in whole.
    ASSERT_EQ(PostOne(id, 7), 0);
    BaseReport r = Check(id);
    EXPECT_TRUE(r.errors.empty()) << FormatReport(r);
    EXPECT_EQ(r.messages.size(), before + 1);
    EXPECT_EQ(r.messages.back().from, "Poster 7");
    EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
    EXPECT_TRUE(r.notes.empty()) << FormatReport(r);
    if (r.format == MsgFormat::Jam) {
      EXPECT_EQ(r.activeCounter, before + 1);  // recounted
    }
    if (r.format == MsgFormat::Hudson) {
      EXPECT_EQ(r.activeCounter, before + 1);
      EXPECT_EQ(r.highCounter, r.messages.back().number);
    }
  }
}

}  // namespace

namespace {

// Another process holding the write lock on byte `offset` of `file` until
// release[1] is closed; StartLockHolder returns once the lock is held.
struct LockHolder {
  pid_t pid = -1;
  int held[2] = {-1, -1};
  int release[2] = {-1, -1};
};

void StartLockHolder(LockHolder& h, const std::string& file, off_t offset) {
  ASSERT_EQ(::pipe(h.held), 0);
  ASSERT_EQ(::pipe(h.release), 0);
  h.pid = ::fork();
  if (h.pid == 0) {
    ::close(h.release[1]);
    int fd = ::open(file.c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_start = offset;
    fl.l_len = 1;
    if (::fcntl(fd, F_SETLK, &fl) != 0) ::_exit(1);
    char ch = 'x';
    if (::write(h.held[1], &ch, 1) != 1) ::_exit(1);
    if (::read(h.release[0], &ch, 1) < 0) ::_exit(1);
    ::_exit(0);
  }
  char ch;
  ASSERT_EQ(::read(h.held[0], &ch, 1), 1);
}

// Every file of `dir` as "NAME=contents", sorted.
std::vector<std::string> DirectoryContents(const std::string& dir) {
  std::vector<std::string> all;
  for (const std::string& n : DosListDirectory(dir)) {
    std::string data;
    ReadTextFile(dir + "/" + n, data);
    all.push_back(n + "=" + data);
  }
  std::sort(all.begin(), all.end());
  return all;
}

// Another node holding the format's lock byte keeps our post waiting until it
// lets go (JAM: byte 0 of .jhr; Hudson: byte 407 of MSGINFO.BBS, and we ask
// the holder to let go through MBUNLOCK.NOW).
TEST(MultiNode, PostWaitsForTheFormatsLock) {
  TempDir t;
  FreshBases b = MakeAll(t.path);
  struct Case {
    std::string id, file;
    off_t offset;
  } cases[] = {{b.jam, t.File("sysop.jhr"), 0}, {b.hudson, t.File("hmb/MSGINFO.BBS"), 407}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    LockHolder h;
    ASSERT_NO_FATAL_FAILURE(StartLockHolder(h, c.file, c.offset));
    pid_t poster = ::fork();
    if (poster == 0) {
      ::close(h.release[1]);
      ::_exit(PostOne(c.id, 5) == 0 ? 0 : 1);
    }
    ::usleep(200 * 1000);
    int status = 0;
    EXPECT_EQ(::waitpid(poster, &status, WNOHANG), 0);  // still waiting
    EXPECT_EQ(Check(c.id).messages.size(), 0u);
    bool hudson = c.id[0] == 'h';
    EXPECT_EQ(Exists(t.File("hmb/MBUNLOCK.NOW")), hudson);  // the holder is asked to let go
    ::close(h.release[1]);
    ASSERT_EQ(::waitpid(poster, &status, 0), poster);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::waitpid(h.pid, &status, 0);
    EXPECT_EQ(Check(c.id).messages.size(), 1u);
    for (int fd : {h.held[0], h.held[1], h.release[0]}) ::close(fd);
    EXPECT_FALSE(Exists(t.File("hmb/MBUNLOCK.NOW")));  // and the request is gone with our post
  }
  // A request another waiter made is left for that waiter.
  WriteTextFile(t.File("hmb/MBUNLOCK.NOW"), "");
  ASSERT_EQ(PostOne(b.hudson, 6), 0);
  EXPECT_TRUE(Exists(t.File("hmb/MBUNLOCK.NOW")));
}

// A post that gives up waiting for a lock another program keeps changes no
// byte of the base, names the lock as its reason, and takes back the
// MBUNLOCK.NOW request it made.
TEST(MultiNode, PostThatGivesUpWaitingLeavesTheBaseAlone) {
  TempDir t;
  FreshBases b = MakeAll(t.path);
  ASSERT_EQ(PostOne(b.hudson, 1), 0);
  ASSERT_EQ(PostOne(b.jam, 1), 0);
  struct Case {
    std::string id, file, dir;
    off_t offset;
  } cases[] = {{b.hudson, t.File("hmb/MSGINFO.BBS"), t.File("hmb"), 407}, {b.jam, t.File("sysop.jhr"), t.path, 0}};
  ::setenv("ORVEL_LOCK_WAIT_MS", "200", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<std::string> before = DirectoryContents(c.dir);
    LockHolder h;
    ASSERT_NO_FATAL_FAILURE(StartLockHolder(h, c.file, c.offset));
    MsgArea a;
    ASSERT_TRUE(MsgOpenArea(a, c.id));
    FillDraft(a, 9);
    EXPECT_EQ(MsgWriteMessage(a), kMsgLockFailed);
    EXPECT_EQ(a.failure.rfind("lock ", 0), 0u) << a.failure;
    ::close(h.release[1]);
    int status = 0;
    ::waitpid(h.pid, &status, 0);
    std::vector<std::string> after = DirectoryContents(c.dir);
    EXPECT_EQ(after, before);  // no MBUNLOCK.NOW left, no byte changed
    for (int fd : {h.held[0], h.held[1], h.release[0]}) ::close(fd);
  }
  ::unsetenv("ORVEL_LOCK_WAIT_MS");
}

}  // namespace
