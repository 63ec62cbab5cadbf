// Kept texts: where they go, what heads them, and that none replaces another.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config/config.h"
#include "doorkit/callrecord.h"
#include "doorkit/keeptext.h"
#include "doorkit/kitfixture.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "support/tempdir.h"

namespace {

// door is the configured directory, under which "unsent" is made; node is the current directory,
// whose last path part serves as the node's name.
struct KeepTextTest : ::testing::Test {
  TempDir door, node;
  char oldCwd[4096] = {};
  void SetUp() override {
    kit::ResetKit();
    ASSERT_NE(::getcwd(oldCwd, sizeof oldCwd), nullptr);
    ASSERT_EQ(::chdir(node.path.c_str()), 0);
    ConfigSetDirectory(door.path + "/");
    // The fixed time makes file names predictable: 15:10:09 on 24 December gives
    // "20261224-151009".
    ClockSetFixed({2026, 12, 24, 15, 10, 9, 0, 4}, false);
    gDoor.UserName = "Night Owl";
    gDoor.Location = "Springfield";
  }
  void TearDown() override {
    ClockUseReal();
    ConfigSetDirectory("");
    gDoor.UserName.clear();
    gDoor.Location.clear();
    // Leaves the node directory before the TempDir members are destroyed.
    ASSERT_EQ(::chdir(oldCwd), 0);
  }
  std::string Read(const std::string& p) { return FileText(p); }
};

TEST_F(KeepTextTest, NamedByDateTimeNodeAndKindNeverReplacingAnother) {
  std::string why;
  std::string nodeName = node.path.substr(node.path.rfind('/') + 1);
  std::string stem = door.File("unsent/20261224-151009-") + SafeNamePart(nodeName) + "-nextcaller";
  std::string first = KeepText(kKindNextCaller, "line one\r\n", why);
  std::string second = KeepText(kKindNextCaller, "line two\r\n", why);
  EXPECT_EQ(first, stem + ".txt");
  EXPECT_EQ(second, stem + "-2.txt");
  // The heading carries the node name as it is, while the file name has it passed through
  // SafeNamePart. An empty line parts heading and text.
  EXPECT_EQ(Read(first), "Caller: Night Owl\r\nLocation: Springfield\r\nNode: " + nodeName +
                             "\r\nKept: 2026-12-24 15:10:09\r\n\r\nline one\r\n");
  EXPECT_EQ(Read(second).substr(Read(second).size() - 10), "line two\r\n");
  struct stat st;
  ASSERT_EQ(stat(door.File("unsent").c_str(), &st), 0);
  // Directory and file are open to the owner alone, since kept texts name the caller.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(KeepTextTest, AnUnwritableUnsentFallsBackToTheNodeDirectory) {
  // A plain file in the place of the directory keeps "unsent" from being created.
  ASSERT_TRUE(WriteTextFile(door.File("unsent"), "not a directory"));
  std::string why;
  std::string kept = KeepText(kKindSysopMessage, "text\r\n", why);
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(kept.rfind(node.path + "/20261224-151009-", 0), 0u) << kept << " " << why;
  EXPECT_NE(Read(kept).find("\r\n\r\ntext\r\n"), std::string::npos);
}

TEST(SafeNamePart, KeepsOnlyHarmlessCharacters) {
  // Blank, slash and escape each become one "_"; dots stay, and an empty name turns into "node".
  EXPECT_EQ(SafeNamePart("node 1/../x\x1B"), "node_1_.._x_");
  EXPECT_EQ(SafeNamePart(""), "node");
  EXPECT_EQ(SafeNamePart("Node-3_a.b"), "Node-3_a.b");
}

}  // namespace
