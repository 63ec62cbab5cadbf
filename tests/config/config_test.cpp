/*
 * Checks how the configuration record is defaulted, loaded, upgraded and saved, comparing raw
 * bytes of gConfig and of ORVEL.CFG with an expected image. A global flag splits the load tests in
 * two: SetupLoad clears it, so that LoadConfig creates or converts the file, and DoorLoad sets it,
 * so that a missing file or another version ends the process. Such endings run in a child process
 * through EXPECT_EXIT, which matches the exit code and standard error; the parent then looks at
 * what the child left on disk.
 */
#include "config/config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "config/configload.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "platform/paths.h"
#include "platform/pcscreen.h"
#include "platform/runerror.h"
#include "support/configbytes.h"
#include "support/smalldisk.h"
#include "support/tempdir.h"

namespace {

std::string RecordBytes() { return std::string(reinterpret_cast<const char*>(&gConfig), kConfigSize); }

// The setup program's side of LoadConfig, on a directory of the test's own.
struct SetupLoad : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    // The flag, the directory and the screen are global state that outlives a test, so they are
    // set anew before each one.
    AbortOnConfigProblem = false;
    ConfigSetDirectory(dir.path + "/");
    PcReset();
  }
  void TearDown() override { ConfigSetDirectory(""); }
  // A missing file gives an empty string, which the door's missing-file test relies on.
  std::string File() {
    std::string data;
    ReadTextFile(dir.File("ORVEL.CFG"), data);
    return data;
  }
};

// Standard error of this process and its children, into a file, while alive.
struct StderrCapture {
  // Member order matters: `saved` duplicates descriptor 2 before the constructor body redirects
  // it, and `where` is destroyed only after the destructor body has put the descriptor back.
  TempDir where;
  int saved = dup(2);
  StderrCapture() {
    int fd = open(where.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() { Restore(); }
  // Runs from Text and again from the destructor; the -1 left in `saved` turns the second call
  // into a no-op.
  void Restore() {
    if (saved < 0) return;
    dup2(saved, 2);
    close(saved);
    saved = -1;
  }
  std::string Text() {
    Restore();
    std::string data;
    ReadTextFile(where.File("stderr"), data);
    return data;
  }
};

// Exit hook: each written row of the local screen on standard error as
// "<text> attrs=<the distinct attributes of its cells up to the last glyph>".
void ReportScreenRows() {
  // Trailing blanks are dropped and a blank row gives no line. Glyphs outside printable ASCII
  // become '#', and the set lists attributes in ascending order: glyph 0xFE, a space and "Hi", all
  // in attribute 12, are reported as "# Hi attrs=12,".
  std::string out;
  for (int y = 1; y <= kScreenRows; ++y) {
    int last = kScreenCols;
    while (last >= 1 && PcGetCell(last, y).ch == ' ') --last;
    if (last < 1) continue;
    std::string text;
    std::set<int> attrs;
    for (int x = 1; x <= last; ++x) {
      PcCell c = PcGetCell(x, y);
      text += c.ch >= 0x20 && c.ch < 0x7F ? static_cast<char>(c.ch) : '#';
      attrs.insert(c.attr);
    }
    out += text + " attrs=";
    for (int a : attrs) out += std::to_string(a) + ",";
    out += "\n";
  }
  ssize_t w = write(2, out.data(), out.size());
  (void)w;
}

int gAnswer = 0;
int ScriptedKey() { return gAnswer; }

// A record of `version` whose fields a pre-3106 record lacks are zero.
std::string OldRecord(uint16_t version) {
  // The log name differs from the default ORVEL.LOG, so a conversion that reset the whole record
  // to defaults would be noticed.
  std::string c = ExpectedDefaultConfig();
  CfgPutWord(c, 0, version);
  c[822] = 0;
  c[2287] = 0;
  CfgPutWord(c, 2340, 0);
  CfgPutString(c, 2016, "NODE1.LOG");
  return c;
}

TEST(Defaults, AreByteExact) {
  std::memset(&gConfig, 0x5A, sizeof gConfig);  // every byte not named must become zero
  SetDefaults();
  std::string got = RecordBytes();
  std::string want = ExpectedDefaultConfig();
  ASSERT_EQ(got.size(), 2593u);
  // Comparing byte by byte names the offset of each difference; the size assertion above keeps the
  // index inside both strings.
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(static_cast<uint8_t>(got[i]), static_cast<uint8_t>(want[i])) << "offset " << i;
  EXPECT_EQ(gConfig.Version(), 3110);
  EXPECT_EQ(gConfig.PageDuration(), 10);
  EXPECT_EQ(gConfig.LogFile.Text(), "ORVEL.LOG");
}

TEST_F(SetupLoad, MissingFileIsCreatedWithDefaults) {
  LoadConfig();
  EXPECT_EQ(File(), ExpectedDefaultConfig());
  EXPECT_EQ(RecordBytes(), ExpectedDefaultConfig());
}

TEST_F(SetupLoad, CurrentRecordIsReadInAnyCaseOfTheName) {
  std::string c = ExpectedDefaultConfig();
  CfgPutString(c, 2289, "Mystic Harbour");
  WriteTextFile(dir.File("orvel.CFG"), c);
  LoadConfig();
  EXPECT_EQ(gConfig.BbsName.Text(), "Mystic Harbour");
  // The listing shows that the file was found under its own spelling and that no second ORVEL.CFG
  // was created beside it.
  EXPECT_EQ(DosListDirectory(dir.path), std::vector<std::string>{"orvel.CFG"});
}

TEST_F(SetupLoad, OldRecordBefore3106GetsTheMissingDefaults) {
  WriteTextFile(dir.File("ORVEL.CFG"), OldRecord(3105));
  LoadConfig();
  // The notice box was shown.
  EXPECT_EQ(PcGetCell(23, 6).ch, 0xC9);
  EXPECT_EQ(PcGetCell(60, 10).ch, 0xBC);
  EXPECT_EQ(PcGetCell(23, 6).attr, 0x1F);
  EXPECT_EQ(PcGetCell(25, 8).ch, 'C');
  // The mask 0x8F keeps the blink bit and the foreground colour and ignores the background: 0x1E
  // with blinking is 0x9E, and 0x9E & 0x8F is 0x8E.
  EXPECT_EQ(PcGetCell(25, 8).attr & 0x8F, 0x8E);
  std::string f = File();
  EXPECT_EQ(CfgGetWord(f, 0), 3110);
  EXPECT_EQ(static_cast<uint8_t>(f[2287]), 15);
  EXPECT_EQ(CfgGetWord(f, 2340), 10);
  EXPECT_EQ(f[822], 1);
  // A string field starts with its length byte, so the nine characters of the name take ten bytes.
  EXPECT_EQ(f.substr(2016, 10), std::string("\x09NODE1.LOG"));
}

TEST_F(SetupLoad, RecordFrom3106To3109KeepsItsFields) {
  std::string old = OldRecord(3108);
  WriteTextFile(dir.File("ORVEL.CFG"), old);
  LoadConfig();
  EXPECT_EQ(PcGetCell(23, 6).ch, 0xC9);
  // Only the version word may change. The fields OldRecord zeroed must stay zero, because from
  // 3106 on a zero is a stored value and not a missing one.
  std::string want = old;
  CfgPutWord(want, 0, 3110);
  EXPECT_EQ(File(), want);
}

TEST_F(SetupLoad, NewerRecordAnsweredYesIsStampedWithThisVersion) {
  std::string newer = ExpectedDefaultConfig();
  CfgPutWord(newer, 0, 3111);
  CfgPutString(newer, 2289, "Kept");
  WriteTextFile(dir.File("ORVEL.CFG"), newer);
  gAnswer = 'y';
  ConfigAskKey = ScriptedKey;
  LoadConfig();
  EXPECT_EQ(PcGetCell(23, 6).attr, 0x4F);
  EXPECT_EQ(PcGetCell(70, 11).ch, 0xBC);
  // Answering yes changes the version word and nothing else; the changed board name shows that the
  // record was not replaced by defaults.
  std::string want = newer;
  CfgPutWord(want, 0, 3110);
  EXPECT_EQ(File(), want);
}

TEST_F(SetupLoad, NewerRecordAnsweredNoEndsAndLeavesTheFile) {
  std::string newer = ExpectedDefaultConfig();
  CfgPutWord(newer, 0, 3111);
  WriteTextFile(dir.File("ORVEL.CFG"), newer);
  // Escape (27) and 0 count as a refusal just like N. The braces around the letters make the whole
  // list int, which the loop needs to deduce one element type.
  for (int key : {int{'N'}, int{'n'}, 27, 0}) {
    gAnswer = key;
    ConfigAskKey = ScriptedKey;
    EXPECT_EXIT(LoadConfig(), ::testing::ExitedWithCode(0), "") << key;
    EXPECT_EQ(File(), newer);
  }
}

TEST_F(SetupLoad, ShortAndLongFilesStayInsideTheRecord) {
  // LogFile at offset 2016 and the page duration at 2340 lie past these 900 bytes, so both must
  // read as zero rather than keep a default or an older value.
  std::string c = ExpectedDefaultConfig().substr(0, 900);  // ends inside HeaderFile
  WriteTextFile(dir.File("ORVEL.CFG"), c);
  LoadConfig();
  EXPECT_EQ(gConfig.DropFileType, 1);
  EXPECT_EQ(gConfig.LogFile.len, 0);
  EXPECT_EQ(gConfig.PageDuration(), 0);
  // This file has 2593 + 5000 bytes; only the first 2593 may reach gConfig, and the 0x7F tail must
  // be ignored.
  std::string longer = ExpectedDefaultConfig() + std::string(5000, '\x7f');
  WriteTextFile(dir.File("ORVEL.CFG"), longer);
  LoadConfig();
  EXPECT_EQ(RecordBytes(), ExpectedDefaultConfig());
}

TEST_F(SetupLoad, SaveOnATroubledDiskKeepsTheOldFile) {
  std::string old = OldRecord(3110);
  struct Trouble {
    DiskTrouble trouble;
    int code;
    const char* op;    // the operation that fails
    const char* text;  // the system's text for the failure
  };
  // The two troubles strike at different steps: a full disk lets the file be created and fails the
  // write, a read-only one already refuses the creation. The old record must survive both.
  for (Trouble t : {Trouble{kDiskFull, 101, "write", "No space left on device"},
                    Trouble{kDiskReadOnly, 5, "create", "Read-only file system"}}) {
    auto [trouble, code, op, text] = t;
    // The capture has to be in place before the trial starts, so that the process running the
    // action inherits the redirected descriptor.
    StderrCapture err;  // the run-time error's line goes to standard error
    DiskTrialResult r = RunWithDiskTrouble(
        dir.path, trouble, [&] { WriteTextFile(dir.File("ORVEL.CFG"), old); },
        [&] {
          SetDefaults();
          SaveConfig();
        },
        [&] { return File() == old; });
    if (!r.supported) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(r.actionExit, code);
    EXPECT_TRUE(r.checkPassed);
    EXPECT_EQ(err.Text(), "Runtime error " + std::to_string(code) + ": " + op + " " +
                              dir.File("ORVEL.CFG") + ": " + text + "\n");
  }
}

// A file that is there but cannot be read ends both programs with the
// run-time error and is never taken for a missing one (the setup program
// would otherwise put a default record in its place).
void ExpectUnreadableConfigIsARunTimeError(const TempDir& dir) {
  // Both entries put something at the path that exists but can't be read as a file. The link's
  // target is its own name, so following it never ends and the system reports a loop.
  struct Unreadable {
    const char* name;
    void (*make)(const std::string& path);
    int code;
    const char* text;
  } cases[] = {
      {"directory", [](const std::string& p) { mkdir(p.c_str(), 0755); }, 5, "Is a directory"},
      {"link loop", [](const std::string& p) { ASSERT_EQ(symlink("ORVEL.CFG", p.c_str()), 0); }, 3,
       "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    std::string path = dir.File("ORVEL.CFG");
    c.make(path);
    EXPECT_EXIT(LoadConfig(), ::testing::ExitedWithCode(c.code),
                "Runtime error " + std::to_string(c.code) + ": open " + path + ": " + c.text)
        << c.name;
    // lstat looks at the link itself; stat would follow the loop and fail.
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << c.name;
    EXPECT_FALSE(S_ISREG(st.st_mode)) << c.name << ": replaced by a new file";
    // The path must be free again before the next case, since mkdir and symlink fail on an
    // existing name.
    if (S_ISDIR(st.st_mode))
      rmdir(path.c_str());
    else
      unlink(path.c_str());
  }
}

TEST_F(SetupLoad, UnreadableFileIsARunTimeErrorAndStaysAsItWas) {
  ExpectUnreadableConfigIsARunTimeError(dir);
}

struct DoorLoad : SetupLoad {
  void SetUp() override {
    // The base SetUp clears the flag, so it has to run before the flag is set here.
    SetupLoad::SetUp();
    AbortOnConfigProblem = true;
  }
};

TEST_F(DoorLoad, MissingFileEndsWithCode1) {
  EXPECT_EXIT(LoadConfig(), ::testing::ExitedWithCode(1),
              "ORVEL.CFG not found !\n.*Program aborted\n");
  // Both lines in light red on black, and nothing else on the screen.
  EXPECT_EXIT(
      {
        AddExitHook(ReportScreenRows);
        LoadConfig();
      },
      ::testing::ExitedWithCode(1),
      "aborted\n# ORVEL.CFG not found ! attrs=12,\n# Program aborted attrs=12,\n$");
  EXPECT_EQ(File(), "");  // the door never creates it
}

// The door converts nothing: 3105 and 3109, which the setup program upgrades, are refused just
// like the newer 3111, and the file stays as it was.
TEST_F(DoorLoad, AnyOtherVersionEndsWithCode2) {
  for (uint16_t v : {3105, 3109, 3111, 0}) {
    std::string c = ExpectedDefaultConfig();
    CfgPutWord(c, 0, v);
    WriteTextFile(dir.File("ORVEL.CFG"), c);
    EXPECT_EXIT(LoadConfig(), ::testing::ExitedWithCode(2),
                "Wrong version nr of ORVEL.CFG\n.*Run ORVELCFG.EXE to correct this\n")
        << v;
    // The screen is cleared first: only the two light red lines remain.
    PcTextAttr(0x1F);
    // Written in the parent, this text is on the screen the child starts with. The closing "$" in
    // the pattern makes the match fail if any of it is still reported after the two lines.
    PcWrite("stale text");
    EXPECT_EXIT(
        {
          AddExitHook(ReportScreenRows);
          LoadConfig();
        },
        ::testing::ExitedWithCode(2),
        "this\n# Wrong version nr of ORVEL.CFG attrs=12,\n# Run ORVELCFG.EXE to correct this "
        "attrs=12,\n$")
        << v;
    EXPECT_EQ(File(), c);
  }
}

TEST_F(DoorLoad, UnreadableFileIsARunTimeErrorNotAMissingOne) {
  ExpectUnreadableConfigIsARunTimeError(dir);
}

TEST_F(DoorLoad, CurrentVersionLoads) {
  std::string c = ExpectedDefaultConfig();
  CfgPutString(c, 2289, "Door BBS");
  WriteTextFile(dir.File("ORVEL.CFG"), c);
  LoadConfig();
  EXPECT_EQ(gConfig.BbsName.Text(), "Door BBS");
}

TEST(Helpers, ConfigPathIsInTheProgramDirectory) {
  // An empty directory setting selects the program directory, which is why TearDown of the
  // fixtures can use it as a reset.
  ConfigSetDirectory("");
  EXPECT_EQ(ConfigPath().substr(0, ProgramDirectory().size()), ProgramDirectory());
}

}  // namespace
