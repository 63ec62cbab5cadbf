// orvelcfg in a real terminal: a sysop session that visits every screen and
// changes every editable setting, saved with Y; N and a plain ESC leave the
// file alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

const int kWaitMs = 10000;

std::string RecordBytes(const ConfigRecord& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

ConfigRecord DefaultRecord() {
  SetDefaults();
  return gConfig;
}

struct Session {
  TempDir dir;
  Tmux tmux;
  std::string start;

  explicit Session(const ConfigRecord& r) {
    start = RecordBytes(r);
    EXPECT_TRUE(WriteTextFile(dir.File("ORVEL.CFG"), start));
    EXPECT_TRUE(CopyFile(std::string(ORVEL_BUILD_DIR) + "/orvelcfg", dir.File("orvelcfg")));
    EXPECT_TRUE(tmux.Start("cd " + ShellQuote(dir.path) + " && TERM=xterm-256color LANG=C.UTF-8 ./orvelcfg"));
    EXPECT_TRUE(tmux.WaitFor("F1=Help", kWaitMs)) << tmux.Capture();
  }

  void Keys(const std::vector<std::string>& keys) { ASSERT_TRUE(tmux.SendKeys(keys)); }
  void Type(const std::string& text) { ASSERT_TRUE(tmux.SendText(text)); }
  void BackSpaces(int n) { Keys(std::vector<std::string>(static_cast<size_t>(n), "BSpace")); }
  void See(const std::string& text) { ASSERT_TRUE(tmux.WaitFor(text, kWaitMs)) << "waiting for " << text << "\n" << tmux.Capture(); }
  void Gone(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (tmux.Capture().find(text) != std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "still showing " << text << "\n" << tmux.Capture();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // ESC alone, then wait for its effect so that no later byte joins it.
  void Esc(const std::string& goneText) {
    Keys({"Escape"});
    Gone(goneText);
  }
  std::string File() {
    std::string data;
    ReadTextFile(dir.File("ORVEL.CFG"), data);
    return data;
  }
  int Exit() {
    int status = -1;
    EXPECT_TRUE(tmux.WaitExit(kWaitMs, &status)) << tmux.Capture();
    return status;
  }
};

// Replaces a field's content: End, Backspace over it, then the new text.
void Retype(Session& s, int oldLength, const std::string& text) {
  s.Keys({"End"});
  s.BackSpaces(oldLength);
  s.Type(text);
  s.Keys({"Enter"});
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

TEST(SetupSession, EveryScreenEditedAndSaved) {
  ConfigRecord start = DefaultRecord();
  Session s(start);
  const std::string t = s.dir.path;
  ConfigRecord want = start;

  // General > Miscellaneous.
  s.Keys({"Enter"});
  s.See("Paging hours");
  s.Keys({"Enter"});
  s.See("Miscellaneous settings");
  s.Keys({"Enter"});
  Retype(s, 2, "14");
  s.Keys({"Down", "Enter"});
  Retype(s, 1, "1");
  s.Keys({"Down", "Enter"});
  s.See("Input Dropfile");
  s.Keys({"Down", "Enter"});
  s.Gone("Input Dropfile");
  s.Keys({"Down", "Enter"});
  s.Type("Night Owl BBS");
  s.Keys({"Enter", "Down", "Enter"});
  Retype(s, 9, "logs/Orvel.log");
  s.See("logs/Orvel.log");
  s.Esc("Default Textcolor");
  want.TextForeground = 14;
  want.TextBackground = 1;
  want.DropFileType = 2;
  want.BbsName.Set("Night Owl BBS");
  want.LogFile.Set("logs/Orvel.log");

  // General > Switches: menu, header and footer by y, SPACE and ENTER.
  s.Keys({"Down", "Enter"});
  s.See("Use Y or N to change Value");
  s.Keys({"Down", "y", "Down", "Space", "Down", "Enter"});
  s.Esc("Use Y or N to change Value");
  want.OwnMenu = want.OwnHeader = want.OwnFooter = 1;

  // General > Message base: area first (Hudson only), then the type.
  s.Keys({"Down", "Enter"});
  s.See("Msgbase settings");
  s.Keys({"Down", "Down", "Enter"});
  Retype(s, 1, "42");
  s.Keys({"Up", "Up", "Enter"});
  s.See("MsgType");
  s.Keys({"Down", "Down", "Enter"});
  s.Gone("MsgType");
  s.Keys({"Down", "Enter"});
  Retype(s, 12, t + "/netmail/");
  s.See("Directory does not exist");
  s.Keys({"x"});
  s.Gone("Directory does not exist");
  s.Keys({"Down", "Enter"});
  s.Type("Night Owl BBS, on Linux");
  s.Keys({"Enter", "Down", "Enter"});
  Retype(s, 7, "2:280/5");
  s.Keys({"Down", "Enter"});
  Retype(s, 7, "2:280/6.1");
  s.See("2:280/6.1");
  s.Esc("Msgbase settings");
  want.MsgBaseArea = 42;
  want.MsgBaseType = 3;
  want.MsgBasePath.Set(t + "/netmail/");
  want.OriginLine.Set("Night Owl BBS, on Linux");
  want.FromAddress.Set("2:280/5");
  want.ToAddress.Set("2:280/6.1");

  // General > Paging hours.
  s.Keys({"Down", "Enter"});
  s.See("Paging Duration");
  s.Keys({"Enter"});
  Retype(s, 1, "8");
  Retype(s, 1, "30");
  s.Keys({"Down", "Enter"});
  Retype(s, 2, "22");
  Retype(s, 2, "45");
  s.Keys({"Down", "Enter"});
  Retype(s, 2, "60");
  s.See("60");
  s.Esc("Paging Duration");
  want.PageStartHour = 8;
  want.PageStartMinute = 30;
  want.PageEndHour = 22;
  want.PageEndMinute = 45;
  want.SetPageDuration(60);
  s.Esc("Paging hours");

  // Ansis to Create: all ten slots.
  s.Keys({"Down", "Enter"});
  s.See("(NO Extensions)");
  for (int slot = 1; slot <= 10; ++slot) {
    if (slot > 1) s.Keys({"Down"});
    s.Keys({"Enter"});
    std::string path = t + "/out" + std::to_string(slot);
    if (slot == 1)
      Retype(s, 19, path);
    else {
      s.Type(path);
      s.Keys({"Enter"});
    }
    s.Keys({slot % 2 ? "y" : "n", "Enter"});
    want.OutputFile[slot - 1].Set(path);
    want.OutputEnterPrompt[slot - 1] = slot % 2 ? 1 : 0;
  }
  s.See(t + "/out10");
  s.Esc("(NO Extensions)");

  // Input Files > hot keys: a refused empty Quit key, a refused duplicate.
  s.Keys({"Down", "Enter"});
  s.See("Ansi-inputs");
  s.Keys({"Enter"});
  s.See("Own menusystem:ENABLED");
  s.Keys({"Enter", "BSpace", "Enter"});
  s.See("This Key is recommended");
  s.Keys({"x"});
  s.Gone("This Key is recommended");
  s.Keys({"Enter", "BSpace", "a", "Enter", "Down", "Enter", "BSpace", "b", "Enter", "Down", "Enter", "BSpace", "a",
          "Enter"});
  s.See("This Key already exist");
  s.Keys({"x"});
  s.Gone("This Key already exist");
  s.Keys({"Enter", "BSpace", "c", "Enter"});
  const char* rest = "defhij";   // Read, Upload, Info, Log-off, Help, Sysop message
  for (const char* k = rest; *k; ++k) s.Keys({"Down", "Enter", "BSpace", std::string(1, *k), "Enter"});
  s.Esc("Own menusystem");
  want.QuitKey.Set("A");
  want.PageKey.Set("B");
  want.WriteKey.Set("C");
  want.ReadKey.Set("D");
  want.UploadKey.Set("E");
  want.InfoKey.Set("F");
  want.LogoffKey.Set("H");
  want.HelpKey.Set("I");
  want.SysopMessageKey.Set("J");

  // Input Files > file names (the directory exists: no warning).
  s.Keys({"Down", "Enter"});
  s.See("Header Ansi Path");
  s.Keys({"Enter"});
  s.Type(t + "/Menu");
  s.Keys({"Enter", "Down", "Enter"});
  s.Type(t + "/Header");
  s.Keys({"Enter", "Down", "Enter"});
  s.Type(t + "/Footer");
  s.Keys({"Enter"});
  s.See(t.substr(0, 10));
  s.Esc("Header Ansi Path");
  want.MenuFile.Set(t + "/Menu");
  want.HeaderFile.Set(t + "/Header");
  want.FooterFile.Set(t + "/Footer");
  s.Esc("Ansi-inputs");

  // Protocols: upload on with U, slot 3 edited, slot 2 freed.
  s.Keys({"Down", "Enter"});
  s.See("External Protocols");
  s.Keys({"U"});
  s.See("pload Function :ENABLED");
  s.Keys({"Down", "Down", "Enter"});
  s.See("Setup Protocol :3");
  s.Keys({"Enter"});
  Retype(s, 6, "zmod");
  s.Keys({"Down", "Enter"});
  Retype(s, 1, "m");
  s.Keys({"Down", "Enter"});
  Retype(s, 17, "rz --zmodem -b %P");
  s.Esc("Setup Protocol");
  s.See("ZMOD");
  s.Keys({"Up", "Enter"});
  s.See("Setup Protocol :2");
  s.Keys({"Enter"});
  s.Keys({"End"});
  s.BackSpaces(6);
  s.Keys({"Enter"});
  s.Esc("Setup Protocol");
  s.Esc("External Protocols");
  want.UploadEnabled = 1;
  want.ProtocolName[2].Set("ZMOD");
  want.ProtocolKey[2].Set("M");
  want.ProtocolCommand[2].Set("rz --zmodem -b %P");
  want.ProtocolName[1].Set("<FREE>");
  want.ProtocolKey[1].Set("");
  want.ProtocolCommand[1].Set("");

  // Program information, then Quit and save.
  s.Keys({"Down", "Enter"});
  s.See("Libraries used");
  s.Keys({"Enter"});
  s.Gone("Libraries used");
  s.Keys({"Down", "Enter"});
  s.See("Save Changes");
  s.Keys({"y"});
  EXPECT_EQ(s.Exit(), 0);

  want.SetVersion(ConfigVersion);
  std::string got = s.File();
  std::string expected = RecordBytes(want);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(static_cast<int>(static_cast<uint8_t>(got[i])), static_cast<int>(static_cast<uint8_t>(expected[i])))
        << "offset " << i;
}

TEST(SetupSession, AnswerNLeavesTheFile) {
  Session s(DefaultRecord());
  ino_t before = Inode(s.dir.File("ORVEL.CFG"));
  s.Keys({"Enter"});
  s.See("Paging hours");
  s.Keys({"Down", "Enter"});
  s.See("Use Y or N to change Value");
  s.Keys({"y"});
  s.Esc("Use Y or N to change Value");
  s.Esc("Paging hours");
  s.Esc("Paging hours");   // ESC in the main menu: the dialogue
  s.See("Save Changes");
  s.Esc("Save Changes");   // ESC: back to the menu, edits kept
  s.Keys({"Up", "Enter"});
  s.See("Save Changes");
  s.Keys({"N"});
  EXPECT_EQ(s.Exit(), 0);
  EXPECT_EQ(s.File(), s.start);
  EXPECT_EQ(Inode(s.dir.File("ORVEL.CFG")), before);
}

TEST(SetupSession, EscWithoutChangesWritesNothing) {
  Session s(DefaultRecord());
  ino_t before = Inode(s.dir.File("ORVEL.CFG"));
  s.Keys({"Escape"});
  EXPECT_EQ(s.Exit(), 0);
  EXPECT_EQ(s.File(), s.start);
  EXPECT_EQ(Inode(s.dir.File("ORVEL.CFG")), before);
}

// What the shell prints after orvelcfg comes on the line below the exit
// screen, as a DOS prompt would; the screen's title is not scrolled away.
TEST(SetupSession, ShellGoesOnBelowTheExitScreen) {
  TempDir dir;
  ASSERT_TRUE(WriteTextFile(dir.File("ORVEL.CFG"), RecordBytes(DefaultRecord())));
  ASSERT_TRUE(CopyFile(std::string(ORVEL_BUILD_DIR) + "/orvelcfg", dir.File("orvelcfg")));
  Tmux tmux;
  ASSERT_TRUE(tmux.Start("cd " + ShellQuote(dir.path) +
                         " && TERM=xterm-256color LANG=C.UTF-8 ./orvelcfg; printf 'PROMPT'; sleep 60"));
  ASSERT_TRUE(tmux.WaitFor("F1=Help", kWaitMs)) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"Escape"}));
  ASSERT_TRUE(tmux.WaitFor("PROMPT", kWaitMs)) << tmux.Capture();
  std::vector<std::string> rows;
  std::string screen = tmux.Capture();
  for (size_t start = 0; start < screen.size();) {
    size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    rows.push_back(screen.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_GE(rows.size(), 6u) << screen;
  EXPECT_EQ(rows[0].rfind("ORVEL Door Setup v3.2", 0), 0u) << screen;
  EXPECT_EQ(rows[4], "") << screen;          // the exit screen's empty last line
  EXPECT_EQ(rows[5], "PROMPT") << screen;    // then the line after the cursor
}

// A duplicate typed into a slot with no key of its own brings up one error;
// the key put back (none) is no duplicate of the other free slots, so the
// next keys reach the window. Confirming an empty key brings up nothing.
TEST(SetupSession, ProtocolKeyDuplicateInASlotWithoutKeyIsOneError) {
  Session s(DefaultRecord());
  s.Keys({"Down", "Down", "Down", "Enter"});
  s.See("External Protocols");
  s.Keys({"Down", "Down", "Down", "Enter"});
  s.See("Setup Protocol :4");
  s.Keys({"Down", "Enter"});
  s.Type("x");
  s.Keys({"Enter"});
  s.See("This Key already exist");
  s.Keys({"Space"});
  s.Gone("This Key already exist");
  s.Keys({"Enter", "Enter"});   // the key field again, confirmed empty
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(s.tmux.Capture().find("This Key already exist"), std::string::npos) << s.tmux.Capture();
  s.Esc("Setup Protocol");
  s.See("External Protocols");
  s.Esc("External Protocols");
  s.Esc("F1=Help");
  EXPECT_EQ(s.Exit(), 0);
  EXPECT_EQ(s.File(), s.start) << "nothing changed";
}

// Row `row` (1-based) of the pane, "" past its end.
std::string PaneRow(Tmux& tmux, int row) {
  std::string screen = tmux.Capture();
  size_t at = 0;
  for (int r = 1; r < row && at != std::string::npos; ++r) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos || at >= screen.size()) return "";
  return screen.substr(at, screen.find('\n', at) - at);
}

// A resize repaints at once from the program's own cells: smaller, the top
// left part with the size note on row 1; larger again, every row, with no
// key pressed in between.
TEST(SetupSession, ResizeRepaintsTheWholeScreen) {
  Session s(DefaultRecord());
  s.See("Info about this program");
  s.tmux.Run({"resize-window", "-t", "T", "-x", "60", "-y", "20"});
  s.See("Terminal 60x20 is too small: 80x25 or more");
  EXPECT_NE(PaneRow(s.tmux, 6).find("General"), std::string::npos) << s.tmux.Capture();
  EXPECT_NE(PaneRow(s.tmux, 20).find("\u2592\u2592\u2592"), std::string::npos) << "the shade down to the last row";
  s.tmux.Run({"resize-window", "-t", "T", "-x", "80", "-y", "25"});
  s.See("F1=Help");
  s.Gone("too small");
  EXPECT_NE(PaneRow(s.tmux, 1).find("ORVEL Door Setup v3.2"), std::string::npos) << s.tmux.Capture();
  std::string shade;
  for (int i = 0; i < 80; ++i) shade += "\u2592";
  for (int row : {21, 22, 23}) EXPECT_EQ(PaneRow(s.tmux, row), shade) << "row " << row << "\n" << s.tmux.Capture();
  EXPECT_NE(PaneRow(s.tmux, 11).find("Quit"), std::string::npos);
  s.Esc("F1=Help");
  EXPECT_EQ(s.Exit(), 0);
}

// A save that fails (the door directory is read-only) restores the terminal
// over a plain screen first; the run-time error follows, readable, and no
// backdrop is left around it.
TEST(SetupSession, FailedSaveLeavesAPlainScreenWithTheError) {
  int rc = -1;
  RunCapture({"/usr/bin/unshare", "-m", "--propagation", "private", "true"}, &rc);
  if (rc != 0) GTEST_SKIP() << "no mount namespace here";
  TempDir dir;
  ASSERT_TRUE(WriteTextFile(dir.File("ORVEL.CFG"), RecordBytes(DefaultRecord())));
  ASSERT_TRUE(CopyFile(std::string(ORVEL_BUILD_DIR) + "/orvelcfg", dir.File("orvelcfg")));
  Tmux tmux;
  ASSERT_TRUE(tmux.Start("/usr/bin/unshare -m --propagation private sh -c 'mount --bind -o ro \"$0\" \"$0\" && cd \"$0\" "
                         "&& TERM=xterm-256color LANG=C.UTF-8 exec ./orvelcfg' " + ShellQuote(dir.path)));
  ASSERT_TRUE(tmux.WaitFor("F1=Help", kWaitMs)) << tmux.Capture();
  tmux.SendKeys({"Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("External Protocols", kWaitMs));
  tmux.SendKeys({"u"});
  ASSERT_TRUE(tmux.WaitFor("pload Function :ENABLED", kWaitMs));
  tmux.SendKeys({"Escape"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("Save Changes", kWaitMs)) << tmux.Capture();
  tmux.SendKeys({"y"});
  ASSERT_TRUE(tmux.WaitExit(kWaitMs)) << tmux.Capture();
  // tmux's own line on the dead pane carries the exit status, when it has
  // one to show (a sanitizer's runtime may stand between it and the program).
  std::string dead = "Pane is dead (status ";
  if (tmux.WaitFor(dead, 2000)) {
    EXPECT_TRUE(tmux.WaitFor(dead + "5,", 2000)) << tmux.Capture();
  }
  std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("Runtime error 5:"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Read-only file system"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("\u2592"), std::string::npos) << "no backdrop left:\n" << screen;
  EXPECT_EQ(screen.find("F1=Help"), std::string::npos) << screen;
  size_t first = screen.find("Runtime error");
  EXPECT_EQ(screen.find("Runtime error", first + 1), std::string::npos) << "said once:\n" << screen;
}

}  // namespace
