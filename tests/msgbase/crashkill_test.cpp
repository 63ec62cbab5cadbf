// Posts killed at every file-changing call, in a separate program under the
// kill shim (write, fsync, ftruncate, rename, link, unlink), and for Hudson
// and JAM also with that call's write torn in half, each followed by one more
// post: the base reads back without errors at once, and after the next post
// it passes the strict check with no message reported as posted lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "msgbase/testbases.h"

using namespace testbases;

namespace {

constexpr int kVictimPosts = 3;
constexpr long kMostCalls = 400;  // far more than three posts make

struct PosterRun {
  int status = -1;          // exit code, or 128 + signal
  std::set<int> reported;   // "posted N" lines
};

// Runs orvel-testpost; killAt 0 runs it without the shim.
PosterRun RunPoster(const std::string& id, int first, int count, long killAt, bool torn) {
  PosterRun run;
  int out[2];
  if (::pipe(out) != 0) return run;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    if (killAt > 0) {
      ::setenv("LD_PRELOAD", ORVEL_BUILD_DIR "/liborvel_killshim.so", 1);
      ::setenv("ORVEL_KILL_AT", std::to_string(killAt).c_str(), 1);
      ::setenv("ORVEL_KILL_TORN", torn ? "1" : "0", 1);
      ::setenv("ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0", 1);
    }
    std::string a = std::to_string(first), c = std::to_string(count);
    ::execl(ORVEL_BUILD_DIR "/orvel-testpost", "orvel-testpost", id.c_str(), a.c_str(), c.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text = ReadToEnd(out[0]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::istringstream lines(text);
  std::string word;
  int num;
  while (lines >> word >> num) run.reported.insert(num);
  return run;
}

std::set<int> Posters(const BaseReport& r) {
  std::set<int> out;
  for (const StoredMessage& m : r.messages) out.insert(std::stoi(m.from.substr(7)));
  return out;
}

TEST(CrashKill, PostKilledAtEveryFileChangingCallLosesNothingReported) {
  ASSERT_EQ(::access(ORVEL_BUILD_DIR "/liborvel_killshim.so", R_OK), 0);
  struct Mode {
    char format;
    bool torn;
  } modes[] = {{'h', false}, {'h', true}, {'j', false}, {'j', true}, {'f', false}};
  for (const Mode& mode : modes) {
    long k = 1;
    int tornSeen = 0;
    for (;; ++k) {
      SCOPED_TRACE(std::string(1, mode.format) + (mode.torn ? " torn" : "") + ", killed at call " +
                   std::to_string(k));
      ASSERT_LT(k, kMostCalls);
      TempDir t;
      FreshBases b = MakeAll(t.path);
      std::string id = mode.format == 'h' ? b.hudson : mode.format == 'j' ? b.jam : b.fido;
      ASSERT_EQ(PostOne(id, 0), 0);
      ASSERT_EQ(PostOne(id, 1), 0);
      PosterRun victim = RunPoster(id, 100, kVictimPosts, k, mode.torn);
      if (victim.status == 0) {
        EXPECT_EQ(victim.reported.size(), static_cast<size_t>(kVictimPosts));
        break;  // k is past the last call of the three posts
      }
      ASSERT_EQ(victim.status, 128 + SIGKILL);

      BaseReport r = Check(id);
      ASSERT_TRUE(r.errors.empty()) << FormatReport(r);
      for (const std::string& w : r.warnings)  // JAM's counter may lag behind the index
        EXPECT_EQ(w.rfind("ActiveMsgs ", 0), 0u) << w;
      for (const std::string& n : r.notes) tornSeen += n.find("torn") != std::string::npos;
      ExpectWholeMessages(r);

      PosterRun next = RunPoster(id, 200, 1, 0, false);
      ASSERT_EQ(next.status, 0);
      r = Check(id);
      ASSERT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
      EXPECT_TRUE(r.notes.empty()) << FormatReport(r);
      ExpectWholeMessages(r);
      std::set<int> stored = Posters(r);
      for (int n : {0, 1, 200}) EXPECT_TRUE(stored.count(n)) << n;
      for (int n : victim.reported) EXPECT_TRUE(stored.count(n)) << "reported as posted, then lost: " << n;
      // At most the post that was cut short went in without being reported.
      size_t unreported = stored.size() - 3 - victim.reported.size();
      EXPECT_LE(unreported, 1u);
      if (unreported == 1) {
        EXPECT_TRUE(stored.count(100 + static_cast<int>(victim.reported.size())));
      }
      if (mode.format != 'f') {
        EXPECT_EQ(r.activeCounter, stored.size());
        EXPECT_EQ(r.messages.back().number, stored.size());  // no gaps
      }
    }
    EXPECT_GT(k, 3 * kVictimPosts) << "the shim saw the posts' calls";
    if (mode.torn) {
      EXPECT_GT(tornSeen, 0) << "torn writes were left for the next post";
    }
  }
}

}  // namespace
