/*
 * Checks file access that ignores case in names, as DOS did, on a file system that tells cases
 * apart. The fixture lays out a small tree in mixed case, and the tests ask for the same files in
 * other spellings, then look at the real names and contents with plain helpers. The last part
 * covers replacing a file in one step, also on a disk that is full or read-only, where the action
 * runs apart from the test and is judged by its exit code.
 */
#include "platform/dosfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/smalldisk.h"
#include "support/tempdir.h"

namespace {

struct DosFiles : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    mkdir(dir.File("Door.Dir").c_str(), 0755);
    mkdir(dir.File("Door.Dir/Screens").c_str(), 0755);
    WriteTextFile(dir.File("Door.Dir/Screens/Menu.ANS"), "menu");
    WriteTextFile(dir.File("ORVEL.CFG"), "cfg");
  }
};

TEST_F(DosFiles, ResolveMatchesEveryComponentWithoutCase) {
  struct Case {
    std::string asked, found;
  } cases[] = {
      {"door.dir/screens/menu.ans", "Door.Dir/Screens/Menu.ANS"},
      {"DOOR.DIR/SCREENS/MENU.ANS", "Door.Dir/Screens/Menu.ANS"},
      {"Door.Dir/Screens/Menu.ANS", "Door.Dir/Screens/Menu.ANS"},
      {"orvel.cfg", "ORVEL.CFG"},
      {"door.dir/screens/", "Door.Dir/Screens/"},
      {"door.dir/./screens/../screens/menu.ans", "Door.Dir/./Screens/../Screens/Menu.ANS"},
      // Nothing matches: the name comes back as asked.
      {"door.dir/screens/missing.ans", "door.dir/screens/missing.ans"},
      {"nodir/menu.ans", "nodir/menu.ans"},
  };
  // A name without a match comes back wholly as asked: for missing.ans even door.dir stays in
  // lower case, although that directory exists in another spelling.
  for (const auto& c : cases) {
    EXPECT_EQ(DosResolve(dir.File(c.asked)), dir.File(c.found)) << c.asked;
  }
  // Relative names resolve against the current directory.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // The current directory belongs to the whole process, so it is changed only for these checks and
  // restored at the end.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  EXPECT_EQ(DosResolve("door.dir/SCREENS/menu.ans"), "Door.Dir/Screens/Menu.ANS");
  EXPECT_EQ(DosResolve("orvel.cfg"), "ORVEL.CFG");
  EXPECT_TRUE(DosIsFile("DOOR.DIR/screens/MENU.ans"));
  EXPECT_TRUE(DosIsDirectory("door.dir/SCREENS"));
  EXPECT_FALSE(DosIsDirectory("orvel.cfg"));
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(DosFiles, CreateReplacesACaseVariantInsteadOfAddingOne) {
  DosFile f;
  DosCreate(f, dir.File("door.dir/SCREENS/menu.ans"));
  DosWrite(f, "new", 3);
  DosClose(f);
  // The listing must hold one name. A second file spelled menu.ans would appear beside the first
  // on a file system that tells cases apart.
  EXPECT_EQ(DosListDirectory(dir.File("Door.Dir/Screens")), std::vector<std::string>{"Menu.ANS"});
  std::string data;
  ASSERT_TRUE(ReadTextFile(dir.File("Door.Dir/Screens/Menu.ANS"), data));
  // The new text is shorter than the old "menu", so a file that was not cut to length would read
  // "newu".
  EXPECT_EQ(data, "new");
  // A new name keeps its own case, in the resolved directory.
  EXPECT_EQ(DosCreateName(dir.File("door.dir/screens/Next.Asc")),
            dir.File("Door.Dir/Screens/Next.Asc"));
}

TEST_F(DosFiles, ReadAppendAndDelete) {
  std::string data;
  EXPECT_TRUE(DosReadWhole(dir.File("door.dir/screens/MENU.ANS"), data));
  EXPECT_EQ(data, "menu");
  EXPECT_FALSE(DosReadWhole(dir.File("absent"), data));
  DosFile f;
  EXPECT_FALSE(DosOpenRead(f, dir.File("door.dir")));  // a directory is not a file
  DosOpenAppend(f, dir.File("orvel.cfg"));
  DosWrite(f, "+", 1);
  DosClose(f);
  ASSERT_TRUE(ReadTextFile(dir.File("ORVEL.CFG"), data));
  EXPECT_EQ(data, "cfg+");
  // The file exists only as ORVEL.CFG, and that variant is enough to refuse a new one.
  EXPECT_FALSE(DosCreateNew(f, dir.File("Orvel.Cfg")));
  EXPECT_TRUE(DosCreateNew(f, dir.File("fresh.log")));
  DosClose(f);
  EXPECT_TRUE(DosDelete(dir.File("FRESH.LOG")));
  EXPECT_FALSE(DosDelete(dir.File("fresh.log")));
}

TEST(FileNames, ExtensionComesFromTheLastComponentOnly) {
  struct Case {
    std::string path, ext, stripped;
  } cases[] = {
      {"MENU.ANS", "ANS", "MENU"},
      {"/bbs/txtfiles/orvel", "", "/bbs/txtfiles/orvel"},
      {"/bbs/door.d/orvel", "", "/bbs/door.d/orvel"},
      {"/bbs/door.d/orvel.asc", "asc", "/bbs/door.d/orvel"},
      {"a.b/c.tar.gz", "gz", "a.b/c.tar"},
      {"name.", "", "name"},
      {"", "", ""},
  };
  // Only the last dot of the last component counts: a.b/c.tar.gz gives gz and leaves a.b/c.tar,
  // while the dot in door.d is ignored. A dot at the very end is stripped and gives an empty
  // extension.
  for (const auto& c : cases) {
    EXPECT_EQ(FileExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(StripExtension(c.path), c.stripped) << c.path;
  }
}

TEST_F(DosFiles, AtomicReplaceKeepsNameAndModeAndLeavesNoTemporary) {
  // The replacement has to take over the mode of the old file, so a distinctive one is set first.
  chmod(dir.File("ORVEL.CFG").c_str(), 0640);
  DosWriteFileAtomic(dir.File("orvel.cfg"), std::string(2593, 'x'));
  std::string data;
  ASSERT_TRUE(ReadTextFile(dir.File("ORVEL.CFG"), data));
  EXPECT_EQ(data, std::string(2593, 'x'));
  struct stat st;
  ASSERT_EQ(stat(dir.File("ORVEL.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The whole directory is compared, so a temporary file left behind would fail here.
  EXPECT_EQ(DosListDirectory(dir.path), (std::vector<std::string>{"Door.Dir", "ORVEL.CFG"}));
}

TEST(DosFileDeath, MissingDirectoryOnCreateIsPathNotFound) {
  TempDir dir;
  // The create ends the process, so it runs in a child, whose exit code and error text are both
  // checked.
  EXPECT_EXIT(
      {
        DosFile f;
        DosCreate(f, dir.File("nodir/file.txt"));
      },
      ::testing::ExitedWithCode(3), "Runtime error 3: create .*nodir/file.txt");
}

// The old file must stay whole when the replacement cannot be written.
void ExpectOldFileKept(DiskTrouble trouble, int expectedExit) {
  TempDir dir;
  std::string target = dir.File("ORVEL.CFG");
  std::string old(2593, 'o');
  // The three steps are writing the old file, trying to replace it under the disk trouble, and
  // checking what is left.
  DiskTrialResult r = RunWithDiskTrouble(
      dir.path, trouble, [&] { WriteTextFile(target, old); },
      [&] { DosWriteFileAtomic(dir.File("orvel.cfg"), std::string(60000, 'n')); },
      [&] {
        std::string data;
        // Besides the content, the number of entries is checked, so a leftover temporary would
        // show. The full-disk run has one entry more than the target.
        return ReadTextFile(target, data) && data == old &&
               DosListDirectory(dir.path).size() == (trouble == kDiskFull ? 2u : 1u);
      });
  // Setting up such a disk needs the right to mount, so the test is skipped where that is denied.
  if (!r.supported) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  EXPECT_EQ(r.actionExit, expectedExit);
  EXPECT_TRUE(r.checkPassed);
}

TEST(AtomicReplace, FullDiskLeavesTheOldFileWhole) { ExpectOldFileKept(kDiskFull, 101); }

TEST(AtomicReplace, ReadOnlyFileSystemLeavesTheOldFileWhole) {
  ExpectOldFileKept(kDiskReadOnly, 5);
}

}  // namespace
