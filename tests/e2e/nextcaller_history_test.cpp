// The next-caller message's history with the real door and orvelmon: callers
// saving and uploading in turn, the sysop listing, restoring and removing,
// two nodes saving at once, a history that cannot be written, slots that
// cannot be written (a read-only directory, the defaults of a fresh setup),
// and the sysop's views of a message: on the terminal and as a PNG.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "door/menu.h"
#include "door/msgfiles.h"
#include "doorkit/history.h"
#include "e2e/doorsession.h"
#include "platform/dosfile.h"
#include "support/callerprogram.h"
#include "support/doornode.h"
#include "support/pngread.h"
#include "support/ptyprocess.h"
#include "support/smalldisk.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

// Plays whole calls against the built door on a pty and runs orvelmon on the same door directory,
// so the two meet only through the files on disk. The fixture gives slots 1 and 3 output files and
// puts a message in slot 1 before any save; that message becomes generation 0. Tests then save or
// upload through a door process, take the slot files as a map of bytes, and compare that map with
// later states, the history index and the log. The disk trials do their save in a child process
// and report by exit code. The last two tests compare pictures of a message cell by cell.
constexpr int kWait = 10000;
const std::string kBottomText = "] to Save Message";
// The trailing blanks are part of the match, so trimming this string changes what the tests wait
// for.
const std::string kBoxText = "Abort Message    ";
const std::string kProtocolPrompt = "> To Abort";

// The three fields go into the drop file on separate lines; Name() joins them with one blank, the
// form in which the listing and the index give the caller.
struct Person {
  std::string first, last, city;
  std::string Name() const { return first + " " + last; }
};

// The slot files as they stand: path -> bytes (missing files left out).
using Slots = std::map<std::string, std::string>;

struct HistoryTest : DoorSession {
  void SetUp() override {
    ASSERT_TRUE(node.Ready());
    for (const char* w : {"orvel-receive", "orvel-rx", "orvel-rb", "orvel-rz"})
      ASSERT_TRUE(CopyFile(std::string(ORVEL_BUILD_DIR) + "/" + w, node.doorDir + "/" + w)) << w;
    // A base path without extension, like node.slot: the door adds .ANS and .asc.
    third = node.dir.File("messages/third");
    // Slot 2 gets no output file, which is why orvelmon's answers speak of "slots 1, 3".
    ASSERT_TRUE(node.WriteConfig({"UploadEnabled=1", "OutputFile3=" + third}));
    // Only slot 1 gets a message here. Generation 0 therefore has no files for slot 3, and
    // restoring it must leave slot 3 alone.
    ASSERT_TRUE(node.WriteMessage("the message before any save\r\n", "before, in ASCII\r\n"));
  }
  bool WriteDorinfo(const std::string& dir, const Person& p) {
    return WriteTextFile(dir + "/DORINFO1.DEF", "Test BBS\r\nBig\r\nChief\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\n" + p.first +
                                                    "\r\n" + p.last + "\r\n" + p.city + "\r\n1\r\n10\r\n60\r\n");
  }
  // An empty nodeDir means the fixture's own node. The ASSERTs leave only this function when they
  // fail, so a test goes on after a failed Start and reports follow-on errors too.
  void Start(PtyProcess& door, const Person& p, const std::string& nodeDir = "") {
    std::string dir = nodeDir.empty() ? node.nodeDir : nodeDir;
    ASSERT_TRUE(WriteDorinfo(dir, p));
    PtyOptions o;
    // The door runs in the node's directory, where the drop file was just written; stderr goes
    // there as well, so two nodes keep separate files.
    o.cwd = dir;
    o.stderrPath = dir + "/stderr.txt";
    o.unsetEnv = {"COMSPEC"};
    ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
    // The menu must be up before a test sends keys. It also means the menu text is already in
    // callerOut, so later waits for it need a starting position.
    ASSERT_TRUE(PtyReadUntil(door, menu, kWait));
  }
  // Writes `text` in the editor up to the save box.
  void TypeMessage(PtyProcess& door, const std::string& text) {
    Keys(door, "w", kBottomText);
    Keys(door, text, text);
    Keys(door, "\x1B", kBoxText);
  }
  // One complete call with its own door process. It returns after Quit, so a test can read slots
  // and history without racing the door.
  void Save(const Person& p, const std::string& text) {
    PtyProcess door;
    Start(door, p);
    TypeMessage(door, text);
    Keys(door, "s", menu);
    Quit(door);
  }
  void Upload(const Person& p, const std::string& text) {
    // Stands for the caller's own disk: the file to send and the sender's complaints stay out of
    // the door's directories.
    TempDir home;
    ASSERT_TRUE(WriteTextFile(home.File("msg.ans"), text));
    PtyProcess door;
    Start(door, p);
    Keys(door, "u", "ZMODEM");
    Keys(door, "z", kProtocolPrompt);
    EXPECT_EQ(RunCallerProgram(door, {"sz", home.File("msg.ans")}, home.File("sender.err")), 0)
        << File(home.File("sender.err"));
    // The search starts at the last protocol prompt; from the beginning it would match the menu
    // shown at log-on and return before the upload was handled.
    ASSERT_TRUE(PtyReadUntil(door, menu, kWait, door.callerOut.rfind(kProtocolPrompt)));
    Quit(door);
  }
  // Looks for four files, .ANS and .asc for slots 1 and 3. As an unreadable file gets no entry,
  // comparing two maps also catches a file that appeared or vanished.
  Slots SlotFiles() {
    Slots s;
    for (const std::string& base : {node.slot, third})
      for (const char* ext : {".ANS", ".asc"}) {
        std::string data;
        if (ReadTextFile(base + ext, data)) s[base + ext] = data;
      }
    return s;
  }
  std::string Orvelmon(const std::vector<std::string>& args, int* rc) {
    // The tests' own arguments follow -d and the door directory, so a test passes just the
    // command, such as {"restore", "2"}.
    std::vector<std::string> argv = {std::string(ORVEL_BUILD_DIR) + "/orvelmon", "-d", node.doorDir};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCapture(argv, rc);
  }
  // A newline at the end gives no extra empty line: "a\nb\n" yields two entries.
  std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // Entries come in file order, oldest first, so back() is the newest generation. A line that does
  // not parse fails the test but still adds an entry, which keeps the size equal to the number of
  // lines.
  std::vector<HistoryEntry> Index() {
    std::vector<HistoryEntry> out;
    for (const std::string& l : Lines(File(node.doorDir + "/history/index.txt"))) {
      HistoryEntry e;
      EXPECT_TRUE(ParseHistoryLine(l, e)) << l;
      out.push_back(e);
    }
    return out;
  }
};

const Person kAnn{"Ann", "Alpha", "Aston"}, kBob{"Bob", "Beta", "Bristol"}, kCid{"Cid", "Gamma", "Chester"},
    kDan{"Dan", "Delta", "Dover"}, kVandal{"Vic", "Vandal", "Nowhere"};

TEST_F(HistoryTest, EveryCallerIsNamedAndRestoreBringsBackTheSecondInEverySlot) {
  // Holds slot 1 files only, as nothing has been written to slot 3 yet.
  Slots before = SlotFiles();
  Save(kAnn, "first message from Ann");
  Save(kBob, "second message from Bob");
  // Taken before Cid and Dan overwrite the slots; this is what restoring generation 2 has to
  // reproduce.
  Slots second = SlotFiles();
  Upload(kCid, "\x1B[1;32muploaded by Cid\x1B[0m\r\nline two\r\n");
  Save(kDan, "fourth message from Dan");

  int rc = -1;
  std::string listing = Orvelmon({"history"}, &rc);
  std::vector<std::string> rows = Lines(listing);
  ASSERT_EQ(rc, 0);
  SCOPED_TRACE(listing + node.Log());
  ASSERT_EQ(rows.size(), 6u) << "a heading and generations 4 to 0";
  // Newest first, as the listing prints them. Generation 0 was not saved by a caller, so its row
  // says "(unknown)" and "found".
  const struct {
    long number;
    std::vector<std::string> words;
  } want[] = {
      {4, {"Dan Delta", "Dover", "node", "typed", "fourth message from Dan"}},
      {3, {"Cid Gamma", "Chester", "uploaded (ZMODEM)", "uploaded by Cid"}},
      {2, {"Bob Beta", "Bristol", "typed", "second message from Bob"}},
      {1, {"Ann Alpha", "Aston", "typed", "first message from Ann"}},
      {0, {"(unknown)", "found", "before, in ASCII"}},
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    // Skips the heading: want[0], generation 4, is compared with rows[1].
    const std::string& row = rows[i + 1];
    // The number is right-aligned in five columns: 4 is expected as four blanks and "4".
    EXPECT_EQ(row.substr(0, 5), std::string(5 - std::to_string(want[i].number).size(), ' ') +
                                    std::to_string(want[i].number))
        << row;
    for (const std::string& w : want[i].words) EXPECT_NE(row.find(w), std::string::npos) << w << " in " << row;
  }

  // A restore adds a generation instead of dropping the later ones: 0 to 4 exist, so the restored
  // copy becomes 5 and the index grows to six lines.
  std::string out = Orvelmon({"restore", "2"}, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "Generation 2 is the current message again in slots 1, 3 (recorded as generation 5).\n");
  EXPECT_EQ(SlotFiles(), second) << "byte for byte in every slot";
  std::vector<HistoryEntry> index = Index();
  ASSERT_EQ(index.size(), 6u);
  EXPECT_EQ(index.back().caller, "Sysop");
  EXPECT_EQ(index.back().how, "restored 2");

  PtyProcess next;
  Start(next, kAnn);
  // Waits for the complete bytes of Bob's .ANS file, so the caller must be sent the restored
  // message unaltered.
  Keys(next, "r", second[node.slot + ".ANS"]);
  Keys(next, "\r", menu);
  Quit(next);

  // Generation 0 holds what stood before the first save (slot 1 only had a message).
  EXPECT_EQ(Orvelmon({"restore", "0"}, &rc),
            "Generation 0 is the current message again in slot 1 (recorded as generation 6).\n");
  Slots now = SlotFiles();
  // Generation 0 has nothing for slot 3, so that slot keeps what the restore of generation 2 put
  // there, which is Bob's message.
  before[third + ".ANS"] = second[third + ".ANS"];
  before[third + ".asc"] = second[third + ".asc"];
  EXPECT_EQ(now, before);

  // Generations 0 to 6 exist by now, so 7 is the first number that does not; 99 lies further out,
  // and the last two are not generation numbers at all.
  for (const char* bad : {"7", "99", "x1", "-1"}) {
    EXPECT_EQ(Orvelmon({"restore", bad}, &rc), "") << bad;
    EXPECT_EQ(rc, 1) << bad;
  }
  EXPECT_EQ(SlotFiles(), now) << "a failed restore changes nothing";
}

TEST_F(HistoryTest, RemoveAfterAVandalBringsBackTheMessageBefore) {
  Save(kAnn, "a friendly hello");
  // The state after generation 1; the vandal's save becomes generation 2, and its removal must
  // bring back exactly these bytes.
  Slots friendly = SlotFiles();
  Save(kVandal, "something abusive");
  int rc = -1;
  EXPECT_EQ(Orvelmon({"remove"}, &rc),
            "Generation 2 removed; generation 1 is the current message again in slots 1, 3 (recorded as generation "
            "3).\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(SlotFiles(), friendly);
  // Removing the restored message goes further back, not to the vandal's.
  EXPECT_NE(Orvelmon({"remove"}, &rc).find("generation 0 is the current message again"), std::string::npos);
  EXPECT_EQ(SlotFiles()[node.slot + ".ANS"], "the message before any save\r\n");
}

// Two nodes press S at the same moment: each generation is one caller's
// whole message in both slots, and the slots end as the newest generation.
TEST_F(HistoryTest, TwoNodesSavingAtOnceGiveTwoWholeGenerations) {
  // A second node directory with its own drop file, but the same door directory, so both doors
  // share slots and history.
  std::string second = node.dir.File("node2");
  ASSERT_EQ(mkdir(second.c_str(), 0755), 0);
  PtyProcess a, b;
  Start(a, kAnn);
  Start(b, kBob, second);
  TypeMessage(a, "from node one");
  TypeMessage(b, "from node two");
  // Both menus have been shown once already; the marks make the waits below look only at output
  // that follows the save.
  size_t markA = a.callerOut.size(), markB = b.callerOut.size();
  // Both keys go out before either answer is awaited, otherwise the saves would run one after the
  // other and not compete.
  ASSERT_TRUE(PtyWrite(a, "s") && PtyWrite(b, "s"));
  ASSERT_TRUE(PtyReadUntil(a, menu, kWait, markA));
  ASSERT_TRUE(PtyReadUntil(b, menu, kWait, markB));
  Quit(a);
  Quit(b);

  std::vector<HistoryEntry> index = Index();
  // Generation 0 for the message found at the start, plus one for each node.
  ASSERT_EQ(index.size(), 3u);
  for (size_t i = 1; i < 3; ++i) {
    const HistoryEntry& e = index[i];
    SCOPED_TRACE(e.caller);
    // Either node may win, so the expected text is chosen by the caller named in the entry and not
    // by position.
    std::string text = e.caller == "Ann Alpha" ? "from node one" : "from node two";
    EXPECT_EQ(e.firstLine, text);
    // Directory names are the number padded to six digits: generation 2 lies in history/000002/.
    std::string dir = node.doorDir + "/history/" + std::string(6 - std::to_string(e.number).size(), '0') +
                      std::to_string(e.number) + "/";
    // The third character tells the kinds apart: 'A' in "1.ANS", 'a' in "1.asc". The ASCII form
    // has two blanks before "Said:", the ANSI form one.
    for (const char* f : {"1.ANS", "1.asc", "3.ANS", "3.asc"})
      EXPECT_NE(File(dir + f).find(e.caller + (f[2] == 'A' ? " Said:" : "  Said:") ), std::string::npos) << f;
    EXPECT_EQ(File(dir + "1.ANS"), File(dir + "3.ANS"));
  }
  // Five fixed zeros are enough because the newest number here is a single digit, 2.
  std::string last = node.doorDir + "/history/00000" + std::to_string(index.back().number) + "/";
  EXPECT_EQ(File(node.slot + ".ANS"), File(last + "1.ANS"));
  EXPECT_EQ(File(third + ".asc"), File(last + "3.asc"));
}

// Runs one caller's save in a child (for the disk trials): 0 when the door
// answered with `after` and quit cleanly.
int SaveInChild(HistoryTest& t, const std::string& text, const std::string& after) {
  // Reports by return code, since a gtest failure recorded in the child would be lost with it: 200
  // means the door did not reach its menu, 201 a step got no answer, 202 the call did not end.
  // Otherwise it is the door's own exit code.
  PtyProcess door;
  PtyOptions o;
  o.cwd = t.node.nodeDir;
  o.stderrPath = t.node.dir.File("stderr.txt");
  if (!t.WriteDorinfo(t.node.nodeDir, kAnn) || !PtySpawn(door, {t.node.Door()}, o) ||
      !PtyReadUntil(door, t.menu, kWait))
    return 200;
  // Keys to send, paired with the text that must appear before the next keys go out.
  const std::pair<std::string, std::string> steps[] = {
      {"w", kBottomText}, {text, text}, {"\x1B", kBoxText}, {"s", after}};
  size_t mark = 0;
  for (const auto& [keys, then] : steps) {
    // Taken anew before each write, so an older copy of the awaited text does not count. After the
    // loop it still marks the start of the answer to "s".
    mark = door.callerOut.size();
    if (!PtyWrite(door, keys) || !PtyReadUntil(door, then, kWait, mark)) return 201;
  }
  // The menu is looked for from the answer onwards. If `after` is the menu itself it matches at
  // the same place; if it is the not-saved notice, the menu has to follow it.
  if (!PtyReadUntil(door, t.menu, kWait, door.callerOut.find(after, mark)) || !PtyWrite(door, "q") ||
      !PtyWaitExit(door, kWait))
    return 202;
  return door.exitCode;
}

TEST_F(HistoryTest, ReadOnlyHistoryDoesNotStopASaveAndIsLogged) {
  std::string history = node.doorDir + "/history";
  // The directory has to exist beforehand, as the trial mounts a file system on it.
  ASSERT_EQ(mkdir(history.c_str(), 0700), 0);
  // No preparation and no check are needed: the slots lie outside the directory in trouble and can
  // be read after the trial.
  DiskTrialResult r = RunWithDiskTrouble(
      history, kDiskReadOnly, [] {}, [&] { _exit(SaveInChild(*this, "saved all the same", menu)); },
      [] { return true; });
  if (!r.supported) GTEST_SKIP() << "cannot mount a tmpfs here";
  EXPECT_EQ(r.actionExit, 0);
  // One file from each slot and of each kind shows that the save went through although its history
  // could not be kept.
  EXPECT_NE(File(node.slot + ".ANS").find("saved all the same"), std::string::npos);
  EXPECT_NE(File(third + ".asc").find("saved all the same"), std::string::npos);
  std::string log = node.Log();
  EXPECT_NE(log.find(std::string(kHistoryTroubleLog) + "Read-only file system"), std::string::npos) << log;
  EXPECT_NE(log.find("  ASCII File Created"), std::string::npos);
}

TEST_F(HistoryTest, ReadOnlySlotDirectoryKeepsTheTextAndTheCall) {
  // Both slots' files live in this directory, so the trouble hits the message itself and not just
  // its history.
  std::string dir = node.dir.File("messages");
  DiskTrialResult r = RunWithDiskTrouble(
      dir, kDiskReadOnly,
      [&] {
        // Written in the preparation step, while the directory still takes files, to give the
        // failed save something to spoil.
        WriteTextFile(node.slot + ".ANS", "old ansi");
        WriteTextFile(node.slot + ".asc", "old ascii");
      },
      [&] { _exit(SaveInChild(*this, "cannot land", kNotSavedCaller)); },
      [&] {
        Slots old{{node.slot + ".ANS", "old ansi"}, {node.slot + ".asc", "old ascii"}};
        // Exactly the two old files may be there; a leftover temporary file would make it three.
        return SlotFiles() == old && DosListDirectory(dir).size() == 2;   // no temporary file left
      });
  if (!r.supported) GTEST_SKIP() << "cannot mount a tmpfs here";
  EXPECT_EQ(r.actionExit, 0);
  EXPECT_TRUE(r.checkPassed);
  // The kept text lies under the door directory, outside the read-only one, so it can still be
  // written.
  std::vector<std::string> kept = DosListDirectory(node.doorDir + "/unsent");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(File(node.doorDir + "/unsent/" + kept[0]).find("\r\ncannot land\r\n"), std::string::npos);
  // The log line must name the slot, the file, the system's reason and where the text went, so
  // that the sysop can find it.
  EXPECT_NE(node.Log().find(std::string(kNotSavedLog) + "slot 1 (" + node.slot +
                            ".ANS): Read-only file system; text kept in " + node.doorDir + "/unsent/" + kept[0]),
            std::string::npos)
      << node.Log();
  int rc = -1;
  std::string listing = Orvelmon({"unsent"}, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(listing, node.doorDir + "/unsent/" + kept[0] + "  Caller: Ann Alpha\n");
}

// The defaults exactly as orvelcfg writes them name /bbs/txtfiles/orvel, a
// directory a fresh machine does not have: the start-up logs it, and a caller
// who saves stays on line, is told so, and his text is kept.
TEST_F(HistoryTest, DefaultsFromTheSetupAndACallerWhoSaves) {
  // The test depends on this directory being absent; on a machine that has it the save could
  // succeed and write to real files.
  ASSERT_FALSE(DosIsDirectory("/bbs/txtfiles")) << "this machine has the default slot directory";
  // SetUp wrote a configuration with a usable slot 3; it has to go so that orvelcfg starts from
  // its own defaults.
  ASSERT_EQ(unlink((node.doorDir + "/ORVEL.CFG").c_str()), 0);
  ASSERT_TRUE(CopyFile(std::string(ORVEL_BUILD_DIR) + "/orvelcfg", node.doorDir + "/orvelcfg"));
  {
    // The inner block ends the terminal session before the door starts, and the exit status shows
    // that the setup program left normally.
    Tmux t;
    ASSERT_TRUE(t.Start("cd " + ShellQuote(node.doorDir) + " && TERM=xterm-256color LANG=C.UTF-8 ./orvelcfg"));
    ASSERT_TRUE(t.WaitFor("F1=Help", kWait)) << t.Capture();
    ASSERT_TRUE(t.SendKeys({"Escape"}));   // nothing changed: it leaves at once
    int status = -1;
    ASSERT_TRUE(t.WaitExit(kWait, &status)) << t.Capture();
    ASSERT_EQ(status, 0);
  }
  PtyProcess door;
  Start(door, kAnn);
  TypeMessage(door, "my first words");
  size_t mark = door.callerOut.size();
  Keys(door, "s", kNotSavedCaller);
  // Starts at the notice, so the menu must come after it: the caller is told first and then stays
  // on line.
  ASSERT_TRUE(PtyReadUntil(door, menu, kWait, door.callerOut.find(kNotSavedCaller, mark)));
  Keys(door, "r", "");     // still on line, still answering: no message to read, ENTER back
  Keys(door, "\r", menu);
  Quit(door);

  std::vector<std::string> kept = DosListDirectory(node.doorDir + "/unsent");
  ASSERT_EQ(kept.size(), 1u);
  struct stat st;
  ASSERT_EQ(stat((node.doorDir + "/unsent").c_str(), &st), 0);
  // The kept texts are callers' messages, so the directory must be open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string text = File(node.doorDir + "/unsent/" + kept[0]);
  // rfind with position 0 tests whether the text starts with these lines, so the header has to
  // come first.
  EXPECT_EQ(text.rfind("Caller: Ann Alpha\r\nLocation: Aston\r\nNode: node\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\r\nmy first words\r\n"), std::string::npos);
  std::string log = node.Log();
  // The slot setting is a base path: "orvel" is the start of the file names, and /bbs/txtfiles is
  // the directory that is missing.
  EXPECT_NE(log.find(std::string(kSlotDirMissingLog) +
                     "1 (/bbs/txtfiles/orvel): directory /bbs/txtfiles does not exist"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(std::string(kNotSavedLog) +
                     "slot 1 (/bbs/txtfiles/orvel.ANS): No such file or directory; text kept in " + node.doorDir +
                     "/unsent/" + kept[0]),
            std::string::npos)
      << log;
  EXPECT_EQ(File(node.nodeDir + "/stderr.txt").find("Runtime error"), std::string::npos);
}

// ---- The sysop's views of a message.

// Screen cells as "char fg bg" per row, from a VT emulator fed `bytes`
// (CP437 from the caller's link, or UTF-8 from a captured pane). Bold
// colours count as bright; a default colour counts as the PC's (7 on 0).
// The pane's bright colours (SGR 90-97) are spelled as bold for the
// emulator, which otherwise keeps them bold past a later SGR 30-37.
std::vector<std::string> EmulatedCells(const TempDir& dir, const std::string& bytes, bool fromCaller, int rows) {
  // Both file names are fixed, so a second call with the same directory overwrites them; calls
  // must follow one another.
  WriteTextFile(dir.File("screen.bin"), bytes);
  // In caller mode a clear-screen also homes the cursor, as DOS ANSI does. In pane mode the final
  // newlines go, so the screen does not scroll, and the others gain a carriage return. The rewrite
  // turns 93 into 1;33 and 36 into 22;36, so normal colours switch bold off again. A blank gets
  // "-" as foreground because its colour cannot be seen; its background still counts.
  const std::string script =
      "import re, sys, pyte\n"
      "raw = open(sys.argv[1], 'rb').read()\n"
      "def sgr(m):\n"
      "    out = []\n"
      "    for p in m.group(1).split(';'):\n"
      "        n = int(p or 0)\n"
      "        out.append('1;%d' % (n - 60) if 90 <= n <= 97 else '22;%d' % n if 30 <= n <= 39 else p)\n"
      "    return '\\x1b[' + ';'.join(out) + 'm'\n"
      "if sys.argv[2] == 'caller':\n"
      "    data = raw.decode('cp437').replace('\\x1b[2J', '\\x1b[2J\\x1b[H')\n"
      "else:\n"
      "    data = raw.decode('utf-8').rstrip('\\n').replace('\\n', '\\r\\n')\n"
      "    data = re.sub('\\x1b\\\\[([0-9;]*)m', sgr, data)\n"
      "screen = pyte.Screen(80, 25)\n"
      "pyte.Stream(screen).feed(data)\n"
      "names = ['black','red','green','brown','blue','magenta','cyan','white']\n"
      "def colour(c, bold, fg):\n"
      "    if c == 'default': c = 'white' if fg else 'black'\n"
      "    if c.startswith('bright'): return 'bright' + c[6:].replace('yellow', 'brown')\n"
      "    c = c.replace('yellow', 'brown')\n"
      "    return ('bright' + c) if (fg and bold) else c\n"
      "for y in range(int(sys.argv[3])):\n"
      "    row = []\n"
      "    for x in range(80):\n"
      "        ch = screen.buffer[y][x]\n"
      "        fg = colour(ch.fg, ch.bold, True) if ch.data != ' ' else '-'\n"
      "        row.append('%s/%s/%s' % (ch.data, fg, colour(ch.bg, False, False)))\n"
      "    print(' '.join(row))\n";
  WriteTextFile(dir.File("cells.py"), script);
  int rc = -1;
  std::string out = RunCapture({"/usr/bin/python3", dir.File("cells.py"), dir.File("screen.bin"),
                                fromCaller ? "caller" : "pane", std::to_string(rows)},
                               &rc);
  // Also fails where python3 lacks the pyte module.
  EXPECT_EQ(rc, 0);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The text part has 14 rows even for a one-line message, so the height does not depend on what was
// typed.
constexpr int kMessageRows = 21;   // header 3, said 1, text 14, footer 3

TEST_F(HistoryTest, ShowDrawsTheMessageAsTheCallerSeesIt) {
  Save(kAnn, "colours and boxes");
  PtyProcess next;
  Start(next, kBob);
  size_t mark = next.callerOut.size();
  Keys(next, "r", "\xD9\x1B[0m");   // the footer's last corner ends the message
  std::string shown = next.callerOut.substr(mark);
  Keys(next, "\r", menu);
  Quit(next);

  Tmux t;
  // The sleep keeps the pane open after orvelmon has ended, so the finished picture can still be
  // captured.
  ASSERT_TRUE(t.Start("LANG=C.UTF-8 " + ShellQuote(std::string(ORVEL_BUILD_DIR) + "/orvelmon") + " -d " +
                      ShellQuote(node.doorDir) + " show 1; sleep 30"));
  // The whole picture is there once the footer's corner (the second one) is.
  std::string pane;
  // Polls every 20 ms for about ten seconds. One corner is not enough, as the header's frame has
  // one too; if the second does not come, the comparison below fails.
  for (int waited = 0; waited < kWait; waited += 20) {
    pane = t.Capture(true);
    size_t first = pane.find("\u2518");
    if (first != std::string::npos && pane.find("\u2518", first + 1) != std::string::npos) break;
    usleep(20000);
  }
  std::vector<std::string> caller = EmulatedCells(node.dir, shown, true, kMessageRows);
  std::vector<std::string> cells = EmulatedCells(node.dir, pane, false, kMessageRows);
  ASSERT_EQ(caller.size(), static_cast<size_t>(kMessageRows));
  ASSERT_EQ(cells.size(), caller.size());
  for (int y = 0; y < kMessageRows; ++y) EXPECT_EQ(cells[y], caller[y]) << "row " << y + 1;
  // Two blank screens would compare equal, so these checks make sure that something was drawn. Row
  // 4 is the first text row, after three header rows and the "Said:" row.
  EXPECT_NE(caller[0].find("\u250c/cyan/blue"), std::string::npos) << "the frame is there to compare";
  EXPECT_NE(caller[4].find("c/brightwhite/black"), std::string::npos);
}

TEST_F(HistoryTest, PngHasTheMessagesCellsInTheirColours) {
  Save(kAnn, "Hi");
  std::string png = node.dir.File("web/last.png");
  // The directory for the pictures is made here, before orvelmon is asked to write into it.
  ASSERT_EQ(mkdir(node.dir.File("web").c_str(), 0755), 0);
  int rc = -1;
  EXPECT_EQ(Orvelmon({"png", png}, &rc),
            "Picture of the current message (" + node.slot + ".ANS) written to " + png + ".\n");
  EXPECT_EQ(rc, 0);
  std::string again = node.dir.File("web/gen1.png");
  EXPECT_EQ(Orvelmon({"png", "1", again}, &rc), "Picture of generation 1 written to " + again + ".\n");
  EXPECT_EQ(File(again), File(png)) << "generation 1 is the current message";
  PngImage img;
  std::string why;
  ASSERT_TRUE(ReadPng(png, img, why)) << why;
  constexpr int kCellW = 9, kCellH = 16;
  // 80 columns of 9 pixels give 720, and 21 rows of 16 give 336.
  EXPECT_EQ(img.width, 80 * kCellW);
  EXPECT_EQ(img.height, kMessageRows * kCellH);
  // The colours one cell (column x, row y, from 0) is drawn in.
  auto colours = [&](int x, int y) {
    // Collects the distinct colours of the cell's 9 by 16 pixels. This checks colours but not
    // shapes: a wrong letter in the right colours would pass.
    std::vector<Rgb> seen;
    for (int py = y * kCellH; py < (y + 1) * kCellH; ++py)
      for (int px = x * kCellW; px < (x + 1) * kCellW; ++px)
        if (std::find(seen.begin(), seen.end(), img.At(px, py)) == seen.end()) seen.push_back(img.At(px, py));
    // Sorted by red, green, blue, so the lists in the table below must be in that order too: blue
    // (0,0,170) before cyan (0,170,170), black before yellow.
    std::sort(seen.begin(), seen.end(), [](const Rgb& a, const Rgb& b) {
      return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b);
    });
    return seen;
  };
  const Rgb black{0, 0, 0}, blue{0, 0, 170}, cyan{0, 170, 170}, yellow{255, 255, 85}, white{255, 255, 255};
  // Rows count from 0: 0 to 2 are the header, 3 the "Said:" line, 4 the first text row, and 19 the
  // middle of the footer. "Hi" fills columns 0 and 1, so column 5 is blank.
  const struct {
    int x, y;
    std::vector<Rgb> want;
    const char* what;
  } cells[] = {
      {0, 0, {blue, cyan}, "the frame's corner, cyan on blue"},
      {40, 0, {blue, cyan}, "the frame's top line"},
      {0, 3, {black, yellow}, "the A of Ann Said:, yellow on black"},
      {0, 4, {black, white}, "the H of Hi, bright white on black"},
      {5, 4, {black}, "a blank after the text"},
      {10, 19, {blue}, "a blank inside the footer frame, blue"},
      {79, 19, {blue, cyan}, "the footer frame's right side"},
  };
  for (const auto& c : cells) EXPECT_EQ(colours(c.x, c.y), c.want) << c.what;

  // Only generations 0 and 1 exist here, so 7 must be refused with no output and exit code 1.
  EXPECT_EQ(Orvelmon({"png", "7", png}, &rc), "");
  EXPECT_EQ(rc, 1);
}

}  // namespace
