/*
 * Checks the directory test, upper-casing and program-directory helpers against a real temporary
 * folder, fixed strings and the kernel's own record of the running executable.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"
#include "support/tempdir.h"

namespace {

TEST(Helpers, DirectoryExists) {
  TempDir dir;
  mkdir(dir.File("Msgbase").c_str(), 0755);
  WriteTextFile(dir.File("file"), "x");
  EXPECT_TRUE(DirectoryExists(dir.File("Msgbase")));
  EXPECT_TRUE(DirectoryExists(dir.File("Msgbase/")));
  EXPECT_TRUE(DirectoryExists(dir.File("Msgbase///")));
  // The folder was made as Msgbase, so the lookup must ignore case.
  EXPECT_TRUE(DirectoryExists(dir.File("MSGBASE/")));
  EXPECT_TRUE(DirectoryExists("/"));
  EXPECT_FALSE(DirectoryExists(dir.File("file")));
  EXPECT_FALSE(DirectoryExists(dir.File("missing/")));
}

TEST(Helpers, UpperCaseAndProgramDirectory) {
  EXPECT_EQ(UpperCase("menu.ans 1a-z\x82"), "MENU.ANS 1A-Z\x82");
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  ASSERT_GT(n, 0);
  std::string path(exe, static_cast<size_t>(n));
  // The final slash belongs to the result.
  EXPECT_EQ(ProgramDirectory(), path.substr(0, path.rfind('/') + 1));
}

}  // namespace
