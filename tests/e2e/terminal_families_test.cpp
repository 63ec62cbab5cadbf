// Every screen of the door, replayed on the two families of caller terminals
// (the VT100 family, which neither homes on clear nor wraps before the next
// character, and the ANSI-BBS terminals, which do both at once): each screen
// must show the same 80x25 picture on both, and the screens land where they
// belong. A caller wider than 80 columns sees the same rows as well.
#include <gtest/gtest.h>

#include <time.h>

#include <string>

#include "door/menu.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"
#include "support/termmodel.h"

namespace {

// Upper limit in milliseconds for a single wait, for expected text or for the door's exit. It is
// generous because a loaded machine should not fail a test that is merely slow.
constexpr int kWaitMs = 10000;
// The awaited text is often not the last thing a screen sends. Draining for this long afterwards
// collects the rest before a picture is built from the output.
constexpr int kSettleMs = 100;

struct FamiliesTest : ::testing::Test {
  DoorNode node;
  // Its callerOut gathers the session's output from the first byte. Pictures are made by replaying
  // that whole stream, so a screen is judged together with whatever earlier screens left behind.
  PtyProcess door;
  // The expected menu as bytes, independent of the running door; the wide-caller test feeds it to
  // a model as its reference.
  std::string menu = BuiltInMenu();

  // Brings a fresh door up to its first menu. A failed ASSERT in here only leaves this helper, so
  // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well. The default hours, 0 to
  // 24, keep paging open whatever the clock says.
  void Start(const std::vector<std::string>& cfg, int cols = 80, int rows = 25) {
    ASSERT_TRUE(node.Ready());
    std::vector<std::string> fields = {"PageStartHour=0", "PageStartMinute=0", "PageEndHour=24", "PageEndMinute=0",
                                       "PageDuration=30"};
    // The caller's fields go after the defaults. PagingOutsideTheHours names the page hours a
    // second time and counts on these later values being the ones that hold.
    fields.insert(fields.end(), cfg.begin(), cfg.end());
    ASSERT_TRUE(node.WriteConfig(fields));
    ASSERT_TRUE(node.WriteDorinfo());
    PtyOptions o;
    o.control = kCtlSysop;
    o.cwd = node.nodeDir;
    o.stderrPath = node.dir.File("stderr.txt");
    o.cols = cols;
    o.rows = rows;
    ASSERT_TRUE(PtySpawn(door, {node.Door()}, o));
    ASSERT_TRUE(PtyReadUntil(door, "Yell Sysop", kWaitMs)) << door.callerOut;
    PtyDrain(door, kSettleMs);
  }
  // Sends keys (as the caller, or the sysop), waits for `then` and lets the screen settle.
  void Keys(const std::string& keys, const std::string& then, bool sysop = false) {
    // The position must be taken before the keys are sent. Texts such as "Yell Sysop" are already
    // in the buffer from earlier screens, and a search from the start would find the old one and
    // return at once.
    size_t mark = door.callerOut.size();
    ASSERT_TRUE(sysop ? PtySysopWrite(door, keys) : PtyWrite(door, keys));
    ASSERT_TRUE(PtyReadUntil(door, then, kWaitMs, mark)) << "after " << keys << ":\n" << door.callerOut.substr(mark);
    PtyDrain(door, kSettleMs);
  }
  // Both families show the same picture of everything sent so far.
  void SamePicture(const char* screen) {
    // An empty result means no difference. EXPECT rather than ASSERT lets the session go on, so
    // one run can report several screens that differ.
    std::string diff = CompareFamilies(door.callerOut);
    EXPECT_EQ(diff, "") << screen;
  }
  // pyte, a VT100 emulator of its own, shows the same text as the model.
  void PyteAgrees(const char* screen) {
    std::vector<std::string> rows = PyteRows(door.callerOut);
    // The loop below reads rows[0] to rows[24]; with a shorter result, as from a pyte that did not
    // run, it would read past the end of the vector.
    ASSERT_EQ(rows.size(), 25u) << "pyte runs";
    TermModel t = Vt100();
    // Model rows count from 1 and the vector from 0, so row 1 is compared with rows[0]. The
    // model's row is taken as UTF-8 to match pyte's text.
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(rows[r - 1], TermModelRowUtf8(t, r)) << screen << ", row " << r;
  }
  // Replays the session into a new model, so the result is a snapshot: keys sent later do not
  // change it, and a test must call this again after each step.
  TermModel Vt100() {
    TermModel t = MakeTermModel(kVt100Family);
    TermModelFeed(t, door.callerOut);
    return t;
  }
  void MenuOnTop(const char* screen) {
    // Two rows are checked because the top corner alone would miss a menu that starts in place but
    // slips further down. A clear that leaves the cursor where it was would already push the
    // corner off row 1.
    TermModel t = Vt100();
    EXPECT_EQ(TermModelRow(t, 1).substr(0, 2), "\xC9\xCD") << screen << "\n" << TermModelPicture(t);
    EXPECT_EQ(TermModelRow(t, 22).substr(0, 2), " \xDF") << screen << "\n" << TermModelPicture(t);
  }
  // Keys that end a screen: the menu is back, the same on both families.
  void BackToMenu(const std::string& keys, const char* screen, bool sysop = false) {
    // Without the menu's text the two checks below would describe some other screen, so a failed
    // wait ends the helper here.
    ASSERT_NO_FATAL_FAILURE(Keys(keys, "Yell Sysop", sysop));
    SamePicture(screen);
    MenuOnTop(screen);
  }
};

TEST_F(FamiliesTest, EveryScreenShowsTheSamePictureOnBothFamilies) {
  // One session walks through the screens in turn. Each step starts with a menu key, so each has
  // to end at the menu again or the steps after it send their keys to the wrong screen.
  // UploadEnabled is set for the u step near the end.
  ASSERT_NO_FATAL_FAILURE(Start({"UploadEnabled=1"}));
  SamePicture("menu at start");
  MenuOnTop("menu at start");
  ASSERT_NO_FATAL_FAILURE(BackToMenu("\r", "menu after ENTER"));

  // The editor, its save box, and the menu after a save.
  ASSERT_NO_FATAL_FAILURE(Keys("w", "to Save Message"));
  SamePicture("editor");
  // The header box closes on row 4 and the lower box opens on row 19. That leaves rows 5 to 18,
  // which is 14 rows, the same 14 lines the header announces.
  TermModel ed = Vt100();
  EXPECT_EQ(TermModelRow(ed, 1).substr(0, 2), "\xDA\xC4") << TermModelPicture(ed);
  EXPECT_NE(TermModelRow(ed, 2).find("ORVEL Door v3.2"), std::string::npos) << TermModelPicture(ed);
  EXPECT_NE(TermModelRow(ed, 3).find("Edit Text Max (14) Lines"), std::string::npos) << TermModelPicture(ed);
  EXPECT_EQ(TermModelRow(ed, 4).substr(0, 2), "\xC0\xC4") << TermModelPicture(ed);
  EXPECT_EQ(TermModelRow(ed, 19).substr(0, 2), "\xDA\xC4") << TermModelPicture(ed);
  ASSERT_NO_FATAL_FAILURE(Keys("Hello next caller\rsecond line", "second line"));
  ASSERT_NO_FATAL_FAILURE(Keys("\x1b", "Continue"));
  SamePicture("save box");
  PyteAgrees("save box");
  // The save box lies over the editor: the first text line still stands on row 5, while the box's
  // corner is on row 8 at column 10, which is index 9 in the row string.
  TermModel box = Vt100();
  EXPECT_EQ(TermModelRow(box, 5).substr(0, 17), "Hello next caller") << TermModelPicture(box);
  EXPECT_EQ(TermModelRow(box, 8).substr(9, 2), "\xDA\xC4") << TermModelPicture(box);
  ASSERT_NO_FATAL_FAILURE(BackToMenu("s", "menu after a save"));

  // Reading the message just saved.
  ASSERT_NO_FATAL_FAILURE(Keys("r", "to continue   "));
  SamePicture("reading");
  TermModel rd = Vt100();
  EXPECT_EQ(TermModelRow(rd, 1).substr(0, 2), "\xDA\xC4") << TermModelPicture(rd);
  EXPECT_EQ(TermModelRow(rd, 4).substr(0, 10), "Night Owl ") << TermModelPicture(rd);
  EXPECT_EQ(TermModelRow(rd, 5).substr(0, 17), "Hello next caller") << TermModelPicture(rd);
  ASSERT_NO_FATAL_FAILURE(BackToMenu("\r", "menu after reading"));

  // Program information and the two help pages.
  ASSERT_NO_FATAL_FAILURE(Keys("p", " To continue "));
  SamePicture("information");
  EXPECT_EQ(TermModelRow(Vt100(), 1).substr(0, 15), "ORVEL Door v3.2");
  ASSERT_NO_FATAL_FAILURE(BackToMenu("\r", "menu after the information"));
  ASSERT_NO_FATAL_FAILURE(Keys("?", "] to continue"));
  SamePicture("help page 1");
  EXPECT_EQ(TermModelRow(Vt100(), 1).substr(0, 15), "ORVEL Door v3.2");
  // Both help pages end with the same prompt. Only the mark taken in Keys tells the second page's
  // prompt from the first one's.
  ASSERT_NO_FATAL_FAILURE(Keys("\r", "] to continue"));
  SamePicture("help page 2");
  EXPECT_EQ(TermModelRow(Vt100(), 1).substr(0, 15), "ORVEL Door v3.2");
  ASSERT_NO_FATAL_FAILURE(Keys("\r", "Yell Sysop"));
  SamePicture("menu after a help page");
  PyteAgrees("menu after a help page");
  MenuOnTop("menu after a help page");

  // Paging, the chat the sysop takes, the caller's Ctrl-R, the end of chat.
  ASSERT_NO_FATAL_FAILURE(Keys("y", "Reason for Chat :"));
  SamePicture("paging");
  ASSERT_NO_FATAL_FAILURE(Keys("need help\r", "Paging the Sysop.."));
  // The key is typed on the sysop's side, but the wait still reads the caller's output, where the
  // chat screen has to appear.
  ASSERT_NO_FATAL_FAILURE(Keys("c", "re-draw screen", true));
  // The wait can end at the first e of "there", before the last letters are echoed; the settling
  // time in Keys picks those up.
  ASSERT_NO_FATAL_FAILURE(Keys("hi there", "e"));
  ASSERT_NO_FATAL_FAILURE(Keys("\x12", "re-draw screen"));
  SamePicture("chat after Ctrl-R");
  PyteAgrees("chat after Ctrl-R");
  TermModel chat = Vt100();
  EXPECT_EQ(TermModelRow(chat, 1).substr(0, 11), " Big Chief ") << TermModelPicture(chat);
  EXPECT_EQ(TermModelRow(chat, 12).substr(0, 11), " Night Owl ") << TermModelPicture(chat);
  EXPECT_NE(TermModelRow(chat, 23).find("re-draw screen"), std::string::npos) << TermModelPicture(chat);
  ASSERT_NO_FATAL_FAILURE(BackToMenu("\x1b", "menu after chat", true));

  // The message to the sysop: header, editor, save choice (aborted).
  ASSERT_NO_FATAL_FAILURE(Keys("s", "Subject:"));
  SamePicture("sysop message header");
  ASSERT_NO_FATAL_FAILURE(Keys("About the door\r", "save message"));
  ASSERT_NO_FATAL_FAILURE(Keys("one line\r\x1b", "Abort Message"));
  SamePicture("sysop message editor");
  ASSERT_NO_FATAL_FAILURE(BackToMenu("a", "menu after the sysop message"));

  // The upload's protocol list.
  ASSERT_NO_FATAL_FAILURE(Keys("u", "to return:"));
  // Added to the 100 ms that Keys already drained, so that list output coming after the prompt is
  // in the picture too.
  PtyDrain(door, 300);
  SamePicture("upload list");
  EXPECT_NE(TermModelRow(Vt100(), 1).find("Upload Function Help"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(BackToMenu("\x1b", "menu after upload"));

  // The goodbye lines.
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWaitMs));
  EXPECT_EQ(door.exitCode, 0);
  SamePicture("goodbye after Q");
  PyteAgrees("goodbye after Q");
  // Q leaves the goodbye at the top of the screen, on rows 1 and 2; compare the G test, where it
  // stands below the message.
  TermModel bye = Vt100();
  EXPECT_EQ(TermModelRow(bye, 1).substr(0, 17), "Thanks for using-") << TermModelPicture(bye);
  EXPECT_EQ(TermModelRow(bye, 2).substr(0, 22), "Going back to:Test BBS") << TermModelPicture(bye);
}

TEST_F(FamiliesTest, LogOffShowsTheMessageAndTheGoodbyeAlike) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_NO_FATAL_FAILURE(Keys("w", "to Save Message"));
  ASSERT_NO_FATAL_FAILURE(Keys("Bye for now\x1b", "Continue"));
  ASSERT_NO_FATAL_FAILURE(Keys("s", "Yell Sysop"));
  ASSERT_TRUE(PtyWrite(door, "g"));
  ASSERT_TRUE(PtyWaitExit(door, kWaitMs));
  EXPECT_EQ(door.exitCode, 0);
  SamePicture("goodbye after G");
  // After G the saved message is still on screen from row 5, and the goodbye comes below it on row
  // 23 instead of replacing it.
  TermModel t = Vt100();
  EXPECT_EQ(TermModelRow(t, 5).substr(0, 11), "Bye for now") << TermModelPicture(t);
  EXPECT_EQ(TermModelRow(t, 23).substr(0, 17), "Thanks for using-") << TermModelPicture(t);
}

TEST_F(FamiliesTest, ColourChartAndTheMenuAfterIt) {
  ASSERT_NO_FATAL_FAILURE(Start({"ColourChoiceEnabled=1"}));
  ASSERT_NO_FATAL_FAILURE(Keys("w", "to Save Message"));
  ASSERT_NO_FATAL_FAILURE(Keys("colours\x1b", "Choose color"));
  SamePicture("save box with the colour choice");
  ASSERT_NO_FATAL_FAILURE(Keys("k", "7=L-Gray"));
  SamePicture("colour chart");
  ASSERT_NO_FATAL_FAILURE(BackToMenu("x", "menu after the colour chart"));
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWaitMs));
}

TEST_F(FamiliesTest, PagingOutsideTheHours) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // The modulo carries the hour past midnight: at 23:40 it gives (23 + 2) % 24 = 1. With two
  // hours' distance the window stays out of reach even if the hour changes while the test runs.
  std::string hour = std::to_string((local.tm_hour + 2) % 24);   // a paging minute two hours away
  ASSERT_NO_FATAL_FAILURE(Start({"PageStartHour=" + hour, "PageEndHour=" + hour, "PageEndMinute=0"}));
  ASSERT_NO_FATAL_FAILURE(Keys("y", "] to continue"));
  SamePicture("sysop not available");
  EXPECT_EQ(TermModelRow(Vt100(), 1).substr(0, 37), "Sysop Is not available at this moment");
  ASSERT_NO_FATAL_FAILURE(BackToMenu("\r", "menu after paging outside the hours"));
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWaitMs));
}

// A caller whose screen is 132x40: the same rows as on an 80-column terminal.
TEST_F(FamiliesTest, WideCallerSeesEveryRowInPlace) {
  ASSERT_NO_FATAL_FAILURE(Start({}, 132, 40));
  TermModel narrow = MakeTermModel(kVt100Family);
  TermModelFeed(narrow, menu);
  // Joins the first 25 rows, each cut to 80 columns, into one string, so that one comparison
  // covers the area both terminal sizes have in common.
  auto topLeft = [](const TermModel& t) {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += TermModelRow(t, r, 80) + "\n";
    return s;
  };
  // The menu from the door on a 132x40 screen is held against the built-in menu on 80x25. A row
  // that relied on wrapping after column 80 would run on to the right here and shift those below
  // it.
  for (TermFamily f : {kVt100Family, kAnsiBbsFamily}) {
    TermModel wide = MakeTermModel(f, 132, 40);
    TermModelFeed(wide, door.callerOut);
    EXPECT_EQ(topLeft(wide), topLeft(narrow)) << "menu, family " << f;
  }
  ASSERT_NO_FATAL_FAILURE(Keys("w", "to Save Message"));
  ASSERT_NO_FATAL_FAILURE(Keys("wide\x1b", "Continue"));
  ASSERT_NO_FATAL_FAILURE(Keys("s", "Yell Sysop"));
  ASSERT_NO_FATAL_FAILURE(Keys("r", "to continue   "));
  TermModel wide = MakeTermModel(kVt100Family, 132, 40);
  TermModelFeed(wide, door.callerOut);
  // The box is 1 + 78 + 1 = 80 characters wide. The blank expected in column 81 shows that the
  // next row was placed explicitly and did not continue on this one.
  EXPECT_EQ(TermModelRow(wide, 1, 132).substr(0, 81), "\xDA" + std::string(78, '\xC4') + "\xBF ")
      << TermModelPicture(wide);
  EXPECT_EQ(TermModelRow(wide, 4, 132).substr(0, 10), "Night Owl ");
  EXPECT_EQ(TermModelRow(wide, 5, 132).substr(0, 4), "wide");
  EXPECT_EQ(TermModelRow(wide, 21, 132).substr(0, 2), "\xC0\xC4");
  ASSERT_NO_FATAL_FAILURE(Keys("\r", "Yell Sysop"));
  ASSERT_TRUE(PtyWrite(door, "q"));
  ASSERT_TRUE(PtyWaitExit(door, kWaitMs));
}

}  // namespace
