// Installing into a door directory with cmake --install, twice: the programs
// and receive wrappers arrive, the sysop's files stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

int Install(const std::string& prefix) {
  int rc = -1;
  RunCapture({"cmake", "--install", ORVEL_BUILD_DIR, "--prefix", prefix}, &rc);
  return rc;
}

bool Executable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

TEST(Install, ProgramsArriveAndASecondRunKeepsTheSysopsFiles) {
  TempDir d;
  std::string door = d.File("bbs/doors/orvel");
  ASSERT_EQ(Install(door), 0);
  for (const char* p : {"orvel", "orvelcfg", "orvelmon", "orvel-receive", "orvel-rx", "orvel-rb", "orvel-rz"})
    EXPECT_TRUE(Executable(door + "/" + p)) << p;
  // What a running installation holds by now.
  const std::string cfg(2593, '\x07'), log = "> a log line\r\n", history = "history\r\n";
  ASSERT_TRUE(WriteTextFile(door + "/ORVEL.CFG", cfg));
  ASSERT_TRUE(WriteTextFile(door + "/ORVEL.LOG", log));
  ASSERT_TRUE(WriteTextFile(door + "/history.dat", history));
  ASSERT_EQ(Install(door), 0);
  std::string s;
  ASSERT_TRUE(ReadTextFile(door + "/ORVEL.CFG", s));
  EXPECT_EQ(s, cfg);
  ASSERT_TRUE(ReadTextFile(door + "/ORVEL.LOG", s));
  EXPECT_EQ(s, log);
  ASSERT_TRUE(ReadTextFile(door + "/history.dat", s));
  EXPECT_EQ(s, history);
  EXPECT_TRUE(Executable(door + "/orvel"));
}

}  // namespace
