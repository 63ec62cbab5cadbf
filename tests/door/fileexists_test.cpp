// FileExists: name without extension, any case, ordinary files only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "door/fileexists.h"
#include "support/tempdir.h"

namespace {

TEST(FileExists, MatchesTheNameWithoutExtensionInAnyCase) {
  TempDir d;
  ASSERT_TRUE(WriteTextFile(d.File("MENU.ANS"), "x"));
  ASSERT_TRUE(WriteTextFile(d.File("plain"), "x"));
  ASSERT_EQ(mkdir(d.File("Sub").c_str(), 0755), 0);
  ASSERT_TRUE(WriteTextFile(d.File("Sub/Head.asc"), "x"));
  ASSERT_EQ(mkdir(d.File("screens.d").c_str(), 0755), 0);
  struct Case { std::string pattern; bool found; };
  const Case cases[] = {
      {d.File("MENU.*"), true},
      {d.File("menu.*"), true},
      {d.File("menu.txt"), true},          // the extension never matters
      {d.File("menu"), true},
      {d.File("plain.*"), true},           // a file without extension
      {d.File("MEN.*"), false},
      {d.File("MENUS.*"), false},
      {d.File("sub/head.*"), true},        // directories match without case too
      {d.File("screens.*"), false},        // a directory is no file
      {d.File(".*"), false},               // an empty name counts as missing
      {std::string(".*"), false},
      {d.File("nodir/menu.*"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.pattern), c.found) << c.pattern;
}

}  // namespace
