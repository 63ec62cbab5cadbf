// ORVEL.CFG as the real programs load it: the door's two failure paths and
// the setup program's create, upgrade and newer-version dialogs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include "support/configbytes.h"
#include "support/ptyprocess.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

const std::string kOrvel = ORVEL_BUILD_DIR "/orvel";
const std::string kOrvelCfg = ORVEL_BUILD_DIR "/orvelcfg";

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Pause(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// Polls `path` until `done` holds for its contents.
template <typename Pred>
bool WaitForFile(const std::string& path, Pred done, int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  for (;;) {
    std::string s;
    if (ReadTextFile(path, s) && done(s)) return true;
    if (NowMs() >= end) return false;
    Pause(20);
  }
}

std::string Record(uint16_t version) {
  std::string c = ExpectedDefaultConfig();
  CfgPutWord(c, 0, version);
  return c;
}

// The door installed in a directory of its own; started from another one.
struct DoorRun : ::testing::Test {
  TempDir install, node;
  std::string door;
  PtyProcess p;
  void SetUp() override {
    door = install.File("orvel");
    ASSERT_TRUE(CopyFile(kOrvel, door));
  }
  void Start(PtyControl control) {
    PtyOptions o;
    o.control = control;
    o.cwd = node.path;
    o.stderrPath = node.File("stderr.txt");
    ASSERT_TRUE(PtySpawn(p, {door}, o));
  }
  std::string Stderr() { return FileText(node.File("stderr.txt")); }
};

TEST_F(DoorRun, MissingConfigEndsWithCode1AndTwoLocalLines) {
  // A valid file in the current directory must not be used.
  WriteTextFile(node.File("ORVEL.CFG"), Record(3110));
  Start(kCtlSysop);
  ASSERT_TRUE(PtyWaitExit(p, 10000));
  EXPECT_EQ(p.exitCode, 1);
  EXPECT_NE(p.sysopOut.find("ORVEL.CFG not found !"), std::string::npos);
  EXPECT_NE(p.sysopOut.find("Program aborted"), std::string::npos);
  EXPECT_EQ(p.callerOut.find("not found"), std::string::npos);  // never to the caller
  std::string err = Stderr();
  EXPECT_NE(err.find("ORVEL.CFG not found !\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Program aborted\n"), std::string::npos) << err;
}

TEST_F(DoorRun, HeadlessDoorTellsStandardError) {
  Start(kCtlCaller);
  ASSERT_TRUE(PtyWaitExit(p, 10000));
  EXPECT_EQ(p.exitCode, 1);
  EXPECT_NE(Stderr().find("ORVEL.CFG not found !"), std::string::npos);
  EXPECT_EQ(p.callerOut.find("not found"), std::string::npos);
}

TEST_F(DoorRun, OtherVersionsEndWithCode2) {
  for (uint16_t v : {3105, 3111}) {
    WriteTextFile(install.File("ORVEL.CFG"), Record(v));
    PtyProcess run;
    PtyOptions o;
    o.cwd = node.path;
    o.stderrPath = node.File("stderr.txt");
    ASSERT_TRUE(PtySpawn(run, {door}, o));
    ASSERT_TRUE(PtyWaitExit(run, 10000));
    EXPECT_EQ(run.exitCode, 2) << v;
    std::string err = Stderr();
    EXPECT_NE(err.find("Wrong version nr of ORVEL.CFG\n"), std::string::npos) << v << err;
    EXPECT_NE(err.find("Run ORVELCFG.EXE to correct this\n"), std::string::npos) << v;
    EXPECT_EQ(run.callerOut.find("Wrong version"), std::string::npos);
    EXPECT_EQ(FileText(install.File("ORVEL.CFG")), Record(v));  // the door never writes it
  }
}

// The file beside the executable is found whatever its name's case: a wrong
// version there (exit 2) proves it was the one read.
TEST_F(DoorRun, ConfigBesideTheProgramIsFoundWithoutCase) {
  for (const char* name : {"orvel.CFG", "Orvel.cfg", "orvel.cfg"}) {
    TempDir inst;
    std::string prog = inst.File("orvel");
    ASSERT_TRUE(CopyFile(kOrvel, prog));
    WriteTextFile(inst.File(name), Record(3109));
    WriteTextFile(node.File("ORVEL.CFG"), Record(3110));
    PtyProcess run;
    PtyOptions o;
    o.cwd = node.path;
    o.stderrPath = node.File("stderr.txt");
    ASSERT_TRUE(PtySpawn(run, {prog}, o));
    ASSERT_TRUE(PtyWaitExit(run, 10000));
    EXPECT_EQ(run.exitCode, 2) << name;
  }
}

// An empty file is named as empty, not as another version.
TEST_F(DoorRun, EmptyConfigIsNamedAsEmpty) {
  WriteTextFile(install.File("ORVEL.CFG"), "");
  Start(kCtlCaller);
  ASSERT_TRUE(PtyWaitExit(p, 10000));
  EXPECT_EQ(p.exitCode, 2);
  std::string err = Stderr();
  EXPECT_NE(err.find("ORVEL.CFG is empty (0 bytes)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Run ORVELCFG.EXE to correct this\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("Wrong version"), std::string::npos) << err;
  EXPECT_EQ(p.callerOut.find("empty"), std::string::npos);
}

// A truncated record is used as far as it goes, and said once in the log
// and on standard error. Without a drop file the door then ends as usual.
TEST_F(DoorRun, TruncatedConfigIsUsedAndReported) {
  std::string cut = Record(3110).substr(0, 2100);   // LogFile (offset 2016) is still whole
  WriteTextFile(install.File("ORVEL.CFG"), cut);
  Start(kCtlCaller);
  ASSERT_TRUE(PtyWaitExit(p, 10000));
  EXPECT_EQ(p.exitCode, 1) << "no drop file: the bytes present were taken as a 3110 record";
  const std::string text = "ORVEL.CFG is truncated: 2100 of 2593 bytes, the missing settings read as zero";
  std::string err = Stderr();
  EXPECT_NE(err.find(text + "\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("Wrong version"), std::string::npos) << err;
  std::string log = FileText(node.File("ORVEL.LOG"));
  size_t at = log.find("! " + text);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(text, at + 2 + text.size()), std::string::npos) << "one line";
  EXPECT_EQ(FileText(install.File("ORVEL.CFG")), cut);
}

// The setup program in a real terminal. It goes on into its menus after
// loading, so the tests look at the file and then end it.
struct SetupRun : ::testing::Test {
  TempDir install;
  Tmux tmux;
  std::string cfg;
  void SetUp() override {
    ASSERT_TRUE(CopyFile(kOrvelCfg, install.File("orvelcfg")));
    cfg = install.File("ORVEL.CFG");
  }
  void Start() {
    // Started from another directory: the file beside the program counts.
    ASSERT_TRUE(tmux.Start("cd / && exec " + ShellQuote(install.File("orvelcfg"))));
  }
};

TEST_F(SetupRun, EmptyDirectoryGetsADefaultFile) {
  Start();
  ASSERT_TRUE(WaitForFile(cfg, [](const std::string& s) { return s.size() == kCfgSize; }, 10000));
  std::string s = FileText(cfg);
  std::string want = ExpectedDefaultConfig();
  ASSERT_EQ(s.size(), 2593u);
  EXPECT_EQ(s.substr(0, 2), "\x26\x0C");
  EXPECT_EQ(s[822], 1);
  EXPECT_EQ(s.substr(2016, 10), "\x09ORVEL.LOG");
  EXPECT_EQ(s.substr(2097, 4), std::string("\0\0\x17\x3B", 4));
  EXPECT_EQ(s.substr(2340, 2), std::string("\x0A\0", 2));
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(static_cast<uint8_t>(s[i]), static_cast<uint8_t>(want[i])) << "offset " << i;
}

TEST_F(SetupRun, EmptyFileAnsweredYesGetsTheDefaults) {
  WriteTextFile(cfg, "");
  Start();
  ASSERT_TRUE(tmux.WaitFor("ORVEL.CFG is empty (0 bytes).", 10000)) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("updated to new level"), std::string::npos);
  tmux.SendKeys({"y"});
  ASSERT_TRUE(WaitForFile(cfg, [](const std::string& s) { return s.size() == kCfgSize; }, 10000));
  EXPECT_EQ(FileText(cfg), ExpectedDefaultConfig());
  ASSERT_TRUE(tmux.WaitFor("F1=Help", 10000)) << tmux.Capture();
}

TEST_F(SetupRun, EmptyFileAnsweredNoIsLeftAlone) {
  WriteTextFile(cfg, "");
  Start();
  ASSERT_TRUE(tmux.WaitFor("Write it with the default settings?", 10000)) << tmux.Capture();
  tmux.SendKeys({"n"});
  int status = -1;
  ASSERT_TRUE(tmux.WaitExit(10000, &status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FileText(cfg), "");
}

// Y saves the record whole (the bytes present, the rest zero); N goes on
// into the menus and leaves the file as it is.
TEST_F(SetupRun, TruncatedFileIsNamedAndCanBeSavedWhole) {
  std::string cut = Record(3110).substr(0, 2100);
  for (const char* answer : {"n", "y"}) {
    WriteTextFile(cfg, cut);
    Tmux run;
    ASSERT_TRUE(run.Start("cd / && exec " + ShellQuote(install.File("orvelcfg"))));
    ASSERT_TRUE(run.WaitFor("ORVEL.CFG is truncated: 2100 of 2593", 10000)) << run.Capture();
    EXPECT_NE(run.Capture().find("the missing settings read as zero."), std::string::npos);
    run.SendKeys({answer});
    ASSERT_TRUE(run.WaitFor("F1=Help", 10000)) << run.Capture();
    std::string want = cut;
    if (*answer == 'y') want.resize(kCfgSize, '\0');
    EXPECT_EQ(FileText(cfg), want) << answer;
    run.SendKeys({"Escape"});
    int status = -1;
    ASSERT_TRUE(run.WaitExit(10000, &status)) << run.Capture();
    EXPECT_EQ(status, 0);
  }
}

TEST_F(SetupRun, RecordOf3105IsUpgraded) {
  std::string old = Record(3105);
  old[822] = 0;
  old[2287] = 0;
  CfgPutWord(old, 2340, 0);
  WriteTextFile(cfg, old);
  Start();
  ASSERT_TRUE(tmux.WaitFor("Configuration updated to new level", 10000)) << tmux.Capture();
  ASSERT_TRUE(WaitForFile(
      cfg, [](const std::string& s) { return s.size() == kCfgSize && CfgGetWord(s, 0) == 3110; },
      15000));
  std::string s = FileText(cfg);
  EXPECT_EQ(static_cast<uint8_t>(s[2287]), 15);
  EXPECT_EQ(CfgGetWord(s, 2340), 10);
  EXPECT_EQ(s[822], 1);
}

TEST_F(SetupRun, RecordOf3108KeepsItsFields) {
  std::string old = Record(3108);
  old[822] = 2;
  old[2287] = 3;
  CfgPutWord(old, 2340, 77);
  CfgPutString(old, 2289, "Harbour BBS");
  WriteTextFile(cfg, old);
  Start();
  ASSERT_TRUE(tmux.WaitFor("Configuration updated to new level", 10000)) << tmux.Capture();
  ASSERT_TRUE(WaitForFile(
      cfg, [](const std::string& s) { return s.size() == kCfgSize && CfgGetWord(s, 0) == 3110; },
      15000));
  std::string want = old;
  CfgPutWord(want, 0, 3110);
  EXPECT_EQ(FileText(cfg), want);
}

TEST_F(SetupRun, NewerRecordAnsweredNoIsLeftAlone) {
  std::string newer = Record(3111);
  CfgPutString(newer, 2289, "Newer");
  WriteTextFile(cfg, newer);
  struct stat before;
  ASSERT_EQ(stat(cfg.c_str(), &before), 0);
  Start();
  ASSERT_TRUE(tmux.WaitFor("Continue anyway? (Y/N)", 10000)) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("older than the version you currently uses."), std::string::npos);
  tmux.SendKeys({"n"});
  int status = -1;
  ASSERT_TRUE(tmux.WaitExit(10000, &status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FileText(cfg), newer);
  struct stat after;
  ASSERT_EQ(stat(cfg.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not even rewritten
}

TEST_F(SetupRun, NewerRecordAnsweredYesIsRewrittenAs3110) {
  std::string newer = Record(3111);
  CfgPutString(newer, 2289, "Newer");
  WriteTextFile(cfg, newer);
  Start();
  ASSERT_TRUE(tmux.WaitFor("Continue anyway? (Y/N)", 10000)) << tmux.Capture();
  tmux.SendKeys({"Y"});
  ASSERT_TRUE(WaitForFile(
      cfg, [](const std::string& s) { return s.size() == kCfgSize && CfgGetWord(s, 0) == 3110; },
      10000));
  std::string want = newer;
  CfgPutWord(want, 0, 3110);
  EXPECT_EQ(FileText(cfg), want);
}

}  // namespace
