// The sysop's first run of orvelcfg in a real terminal (own menu switched on
// and named, new Write and Quit keys, two output slots, saved with Y), then
// the door started on that ORVEL.CFG with a remote caller: it shows the own
// menu, answers only the new keys and writes the message into both slots.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "door/doorapp.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

constexpr int kWait = 10000;

const std::string kOwnMenuAnsi = "\x1b[2J\x1b[1;33mOWN-ANSI-MENU [Z] Write  [X] Exit\x1b[0m\r\n";
const std::string kOwnMenuAscii = "OWN-ASCII-MENU [Z] Write  [X] Exit\r\n";
const std::string kMenuMark = "OWN-ANSI-MENU";
const std::string kEditorText = "] to Save Message";
const std::string kSaveBoxText = "Abort Message    ";
const std::string kMessage = "Written after the setup";

size_t Count(const std::string& hay, const std::string& needle, size_t from = 0) {
  size_t n = 0;
  for (size_t p = hay.find(needle, from); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// orvelcfg in a tmux pane, driven key by key; each wait shows the screen on failure.
struct SetupTerminal {
  Tmux tmux;

  void Keys(const std::vector<std::string>& keys) { ASSERT_TRUE(tmux.SendKeys(keys)); }
  void Type(const std::string& text) { ASSERT_TRUE(tmux.SendText(text)); }
  void See(const std::string& text) {
    ASSERT_TRUE(tmux.WaitFor(text, kWait)) << "waiting for " << text << "\n" << tmux.Capture();
  }
  void Gone(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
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
  // Replaces a field's content: End, Backspace over it, then the new text.
  void Retype(size_t oldLength, const std::string& text) {
    Keys({"End"});
    Keys(std::vector<std::string>(oldLength, "BSpace"));
    Type(text);
    Keys({"Enter"});
  }
};

TEST(SetupThenDoor, DoorUsesTheKeysMenuAndSlotsTheSetupSaved) {
  DoorNode node;
  ASSERT_TRUE(node.Ready());
  const std::string menu = node.doorDir + "/menu";   // the sysop types it in lower case
  const std::string first = node.dir.File("messages/first");
  const std::string second = node.dir.File("messages/second");
  ASSERT_LE(second.size(), 48u) << "paths must fit the setup's fields";
  ASSERT_TRUE(WriteTextFile(node.doorDir + "/MENU.ANS", kOwnMenuAnsi));
  ASSERT_TRUE(WriteTextFile(node.doorDir + "/MENU.ASC", kOwnMenuAscii));
  ASSERT_TRUE(CopyFile(std::string(ORVEL_BUILD_DIR) + "/orvelcfg", node.doorDir + "/orvelcfg"));

  // The sysop's session; no ORVEL.CFG yet, so orvelcfg starts from the defaults.
  {
    SetupTerminal s;
    ASSERT_TRUE(s.tmux.Start("cd " + ShellQuote(node.doorDir) + " && TERM=xterm-256color LANG=C.UTF-8 ./orvelcfg"));
    s.See("F1=Help");

    // General > Switches: "Use own style Menu's" on.
    s.Keys({"Enter"});
    s.See("Paging hours");
    s.Keys({"Down", "Enter"});
    s.See("Use Y or N to change Value");
    s.Keys({"Down", "y"});
    s.Esc("Use Y or N to change Value");
    s.Esc("Paging hours");

    // Ansis to Create: slot 1 replaces the default path, slot 2 is new.
    s.Keys({"Down", "Enter"});
    s.See("(NO Extensions)");
    s.Keys({"Enter"});
    s.Retype(std::strlen("/bbs/txtfiles/orvel"), first);
    s.Keys({"Enter"});                       // ENTER prompt stays NO
    s.Keys({"Down", "Enter"});
    s.Type(second);
    s.Keys({"Enter", "Enter"});
    s.See(second);
    s.Esc("(NO Extensions)");

    // Input Files > Menu Hot-Keys: Quit becomes X, Write becomes Z.
    s.Keys({"Down", "Enter"});
    s.See("Ansi-inputs");
    s.Keys({"Enter"});
    s.See("Own menusystem:ENABLED");
    s.Keys({"Enter", "BSpace", "x", "Enter"});
    s.See("Quit                 : x");   // shown as typed, stored upper-cased
    s.Keys({"Down", "Down", "Enter", "BSpace", "z", "Enter"});
    s.See("Write New Message    : z");
    s.Esc("Own menusystem");

    // Input Files > FileNames: the own menu screen.
    s.Keys({"Down", "Enter"});
    s.See("Header Ansi Path");
    s.Keys({"Enter"});
    s.Type(menu);
    s.Keys({"Enter"});
    s.See(menu.substr(0, 40));
    s.Esc("Header Ansi Path");
    s.Esc("Ansi-inputs");

    s.Keys({"Escape"});
    s.See("Save Changes");
    s.Keys({"y"});
    int status = -1;
    ASSERT_TRUE(s.tmux.WaitExit(kWait, &status)) << s.tmux.Capture();
    EXPECT_EQ(status, 0);
  }

  // What the setup wrote, for a clear message should the door part fail.
  std::string cfg = FileText(node.doorDir + "/ORVEL.CFG");
  ASSERT_EQ(cfg.size(), sizeof(ConfigRecord));
  ConfigRecord saved;
  std::memcpy(&saved, cfg.data(), sizeof saved);
  EXPECT_EQ(saved.OwnMenu, 1);
  EXPECT_EQ(saved.MenuFile.Text(), menu);
  EXPECT_EQ(saved.QuitKey.Text(), "X");
  EXPECT_EQ(saved.WriteKey.Text(), "Z");
  EXPECT_EQ(saved.OutputFile[0].Text(), first);
  EXPECT_EQ(saved.OutputFile[1].Text(), second);

  // The caller's session.
  ASSERT_TRUE(node.WriteDorinfo());
  PtyProcess door;
  PtyOptions o;
  o.cwd = node.nodeDir;
  o.stderrPath = node.dir.File("stderr.txt");
  ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
  ASSERT_TRUE(PtyReadUntil(door, kOwnMenuAnsi, kWait)) << "the own .ANS menu, as it stands in the file";
  EXPECT_EQ(door.callerOut.find("OWN-ASCII-MENU"), std::string::npos);
  EXPECT_EQ(door.callerOut.find("Write New Message"), std::string::npos) << "not the built-in menu";

  // The old W and Q do nothing; the ENTER behind them redraws the menu, so
  // once the redraw arrives both have been seen.
  size_t mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "w"));
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWrite(door, "\r"));
  ASSERT_TRUE(PtyReadUntil(door, kOwnMenuAnsi, kWait, mark)) << "still at the menu after w and q";
  EXPECT_EQ(door.callerOut.find(kEditorText, mark), std::string::npos) << "w started the editor";
  EXPECT_EQ(door.callerOut.find("Thanks for using-", mark), std::string::npos) << "q quit";
  EXPECT_EQ(Count(door.callerOut, kMenuMark, mark), 1u) << "only ENTER redrew the menu";

  // Z writes the next-caller message; ESC, then S saves it.
  mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "z"));
  ASSERT_TRUE(PtyReadUntil(door, kEditorText, kWait, mark)) << "z starts the editor";
  ASSERT_TRUE(PtyWrite(door, kMessage));
  ASSERT_TRUE(PtyReadUntil(door, kMessage, kWait, mark));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_TRUE(PtyWrite(door, "\x1b"));
  ASSERT_TRUE(PtyReadUntil(door, kSaveBoxText, kWait, mark));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "s"));
  ASSERT_TRUE(PtyReadUntil(door, kOwnMenuAnsi, kWait, mark)) << "back at the own menu after saving";

  for (const std::string& slot : {first, second}) {
    EXPECT_NE(FileText(slot + ".ANS").find(kMessage), std::string::npos) << slot << ".ANS";
    EXPECT_NE(FileText(slot + ".asc").find("Night Owl  Said:\r\n" + kMessage + "\r\n"), std::string::npos)
        << slot << ".asc";
  }
  EXPECT_EQ(FileText(first + ".ANS"), FileText(second + ".ANS"));
  EXPECT_EQ(FileText(first + ".asc"), FileText(second + ".asc"));

  // X ends the call back to the BBS.
  mark = door.callerOut.size();
  ASSERT_TRUE(PtyWrite(door, "x"));
  ASSERT_TRUE(PtyWaitExit(door, kWait)) << "x quits";
  EXPECT_EQ(door.exitCode, 0);
  size_t thanks = door.callerOut.find("Thanks for using-", mark);
  ASSERT_NE(thanks, std::string::npos);
  EXPECT_NE(door.callerOut.find(std::string(" ") + kProgramTitle, thanks), std::string::npos);
  EXPECT_NE(door.callerOut.find("Going back to:", thanks), std::string::npos);
  EXPECT_NE(door.callerOut.find("Test BBS", thanks), std::string::npos);

  std::string log = node.Log();
  EXPECT_EQ(log.find("Using Default Menu"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "  User Wants to write new message"), 1u) << log;
  EXPECT_EQ(Count(log, "USER Saves new message"), 1u) << log;
  EXPECT_EQ(Count(log, "ANSI File Created"), 2u) << log;
  EXPECT_NE(log.find("\xFE User Leaves ORVEL"), std::string::npos) << log;
}

}  // namespace
