// The settings screens driven by keys: what they store, when they count a
// change, and their navigation rules.
#include <sys/stat.h>

#include "platform/keydecoder.h"
#include "platform/terminal.h"
#include "platform/text.h"
#include "setupfixture.h"
#include "support/tempdir.h"

namespace {

const PcKey kBs{8, 0};
std::vector<PcKey> Clear(int n) { return std::vector<PcKey>(static_cast<size_t>(n), kBs); }

// --- Switches ---------------------------------------------------------------

TEST_F(SetupScreens, SwitchesKeysAndNoChangeOnPlainEsc) {
  Keys({kEscKey});
  EditSwitches();
  EXPECT_FALSE(changesMade);
  Keys({K('y'), kDownKey, kKeySpace == 32 ? K(' ') : K(' '), kDownKey, kEnterKey, kDownKey, K('Y'), K('n'), kEscKey});
  EditSwitches();
  EXPECT_TRUE(changesMade);
  EXPECT_EQ(gConfig.UploadEnabled, 1);
  EXPECT_EQ(gConfig.OwnMenu, 1);
  EXPECT_EQ(gConfig.OwnHeader, 1);
  EXPECT_EQ(gConfig.OwnFooter, 0);
  EXPECT_EQ(gRanOut, 0);
}

TEST_F(SetupScreens, SwitchShowsYesOnlyForOne) {
  gConfig.OwnMenu = 2;
  static std::string shown;
  gSetupTurnExtra = [] { shown = Row(12, 38, 40); };
  Keys({kEscKey});
  EditSwitches();
  EXPECT_EQ(shown, "NO ");
  // Only the selected switch takes its shown value after a key.
  EXPECT_FALSE(changesMade);
  EXPECT_EQ(gConfig.OwnMenu, 2);
}

// --- Miscellaneous ----------------------------------------------------------

TEST_F(SetupScreens, MiscellaneousStoresColoursAndLogFileAsTyped) {
  Keys(std::vector<PcKey>{kEnterKey} + Clear(2) + Text("99") + std::vector<PcKey>{kEnterKey, kDownKey, kEnterKey} +
       Clear(2) + std::vector<PcKey>{kEnterKey, kDownKey, kDownKey, kEnterKey} + Clear(9) + Text("logs/orvel.log") +
       std::vector<PcKey>{kEnterKey, kEscKey});
  EditMiscellaneous();
  EXPECT_EQ(gConfig.TextForeground, 99);
  EXPECT_EQ(gConfig.TextBackground, 0);
  EXPECT_EQ(gConfig.LogFile.Text(), "logs/orvel.log");
  EXPECT_TRUE(changesMade);
  EXPECT_EQ(gRanOut, 0);
}

TEST_F(SetupScreens, LogFileRetypedInOtherCaseIsNoChange) {
  Keys(std::vector<PcKey>{kUpKey, kEnterKey} + Clear(9) + Text("orvel.log") + std::vector<PcKey>{kEnterKey, kEscKey});
  EditMiscellaneous();
  EXPECT_FALSE(changesMade);
  EXPECT_EQ(gConfig.LogFile.Text(), "orvel.log");   // kept as typed all the same
}

TEST_F(SetupScreens, EscInLogFieldLeavesScreenAndKeepsEarlierEdit) {
  Keys(std::vector<PcKey>{kEnterKey} + Clear(2) + Text("3") + std::vector<PcKey>{kEnterKey, kUpKey, kEnterKey} +
       Text("zzz") + std::vector<PcKey>{kEscKey});
  EditMiscellaneous();
  EXPECT_EQ(gRanOut, 0);   // one ESC was enough
  EXPECT_EQ(gConfig.TextForeground, 3);
  EXPECT_EQ(gConfig.LogFile.Text(), "ORVEL.LOG");
  EXPECT_FALSE(gWindows[3].open);
}

TEST_F(SetupScreens, BbsNameOnlyReachableWithDoorSys) {
  static std::vector<int> labels;
  labels.clear();
  gSetupTurnExtra = [] {
    if (gWindows[4].open) return;
    for (int item = 1; item <= 5; ++item)
      if (AttrAt(21, 11 + item) == 0x1B && (labels.empty() || labels.back() != item)) labels.push_back(item);
  };
  // Down over 3 and 5 (4 skipped), then choose DOOR.SYS, then Up reaches 4.
  Keys({kDownKey, kDownKey, kDownKey, kUpKey, kUpKey, kDownKey, kEnterKey, kDownKey, kEnterKey, kDownKey, kEnterKey});
  Keys(Text("My BBS") + std::vector<PcKey>{kEnterKey, kEscKey});
  EditMiscellaneous();
  EXPECT_EQ(labels, (std::vector<int>{1, 2, 3, 5, 3, 2, 3, 4}));
  EXPECT_EQ(gConfig.DropFileType, 2);
  EXPECT_EQ(gConfig.BbsName.Text(), "My BBS");
}

TEST_F(SetupScreens, DropFilePopupIgnoresEscAndStartsOnFirstEntry) {
  gConfig.DropFileType = 2;
  Keys({kEscKey, kEnterKey});
  SelectDropFile();
  EXPECT_EQ(gConfig.DropFileType, 1);
  EXPECT_TRUE(changesMade);
}

TEST_F(SetupScreens, DorinfoChoiceKeepsTheStoredBbsName) {
  gConfig.DropFileType = 2;
  gConfig.BbsName.Set("Stored BBS");
  Keys({kDownKey, kDownKey, kEnterKey, kEnterKey, kEscKey});   // the pop-up starts on DORINFO1.DEF
  EditMiscellaneous();
  EXPECT_EQ(gRanOut, 0);
  EXPECT_EQ(gConfig.DropFileType, 1);
  EXPECT_EQ(gConfig.BbsName.Text(), "Stored BBS");
}

// --- Message base and paging ------------------------------------------------

std::vector<int> gMsgLabels;
void RecordMsgLabel() {
  if (gWindows[4].open) return;
  for (int i = 1; i <= 6; ++i)
    if (AttrAt(10, 4 + i) == 0x1B) gMsgLabels.push_back(i);
}

TEST_F(SetupScreens, MsgBaseNavigationByType) {
  struct Case {
    int type;
    std::vector<int> seen;
  };
  for (const Case& c : {Case{1, {1, 2, 3, 4, 1, 4}}, Case{2, {1, 2, 4, 1, 2, 1}}, Case{3, {1, 2, 4, 5, 6, 1}}}) {
    SCOPED_TRACE(c.type);
    gConfig.MsgBaseType = static_cast<uint8_t>(c.type);
    gMsgLabels.clear();
    gSetupTurnExtra = RecordMsgLabel;
    if (c.type == 3)
      Keys({kDownKey, kDownKey, kDownKey, kDownKey, kDownKey, kEscKey});
    else
      Keys({kDownKey, kDownKey, kDownKey, kDownKey, kUpKey, kEscKey});
    EditMsgBaseSettings();
    EXPECT_EQ(gMsgLabels, c.seen);
  }
}

TEST_F(SetupScreens, MsgBaseFieldsStored) {
  Keys(std::vector<PcKey>{kDownKey, kEnterKey} + Clear(20) + Text("/tmp/") + std::vector<PcKey>{kEnterKey});
  Keys(std::vector<PcKey>{kDownKey, kEnterKey, kBs} + Text("42") + std::vector<PcKey>{kEnterKey});
  Keys(std::vector<PcKey>{kDownKey, kEnterKey} + Text(std::string(75, 'o')) + std::vector<PcKey>{kEnterKey, kEscKey});
  EditMsgBaseSettings();
  EXPECT_EQ(gRanOut, 0);
  EXPECT_EQ(gConfig.MsgBasePath.Text(), "/tmp/");
  EXPECT_EQ(gConfig.MsgBaseArea, 42);
  EXPECT_EQ(gConfig.OriginLine.Text(), std::string(70, 'o'));
  EXPECT_TRUE(changesMade);
}

TEST_F(SetupScreens, AreaAbove255KeepsStoredArea) {
  gConfig.MsgBaseArea = 7;
  Keys(std::vector<PcKey>{kDownKey, kDownKey, kEnterKey, kBs} + Text("300") + std::vector<PcKey>{kEnterKey, kEscKey});
  EditMsgBaseSettings();
  EXPECT_EQ(gConfig.MsgBaseArea, 7);
  EXPECT_FALSE(changesMade);
  Keys(std::vector<PcKey>{kDownKey, kDownKey, kEnterKey, kBs} + Text("255") + std::vector<PcKey>{kEnterKey, kEscKey});
  EditMsgBaseSettings();
  EXPECT_EQ(gConfig.MsgBaseArea, 255);
}

TEST_F(SetupScreens, MissingDirectoryWarnsAndKeepsPath) {
  static bool warned;
  warned = false;
  gSetupTurnExtra = [] { warned = warned || (gWindows[4].open && gWindows[4].title == "Warning!"); };
  Keys(std::vector<PcKey>{kDownKey, kEnterKey} + Clear(20) + Text("/no/such/dir/jam/SYSOP") +
       std::vector<PcKey>{kEnterKey, K('x'), kEscKey});
  EditMsgBaseSettings();
  EXPECT_TRUE(warned);
  EXPECT_EQ(gConfig.MsgBasePath.Text(), "/no/such/dir/jam/SYSOP");
}

// Only the directory part of a path is tested: a JAM base name and a *.MSG
// directory typed without its trailing "/" are no missing directories.
// A JAM path and a menu file name end in a base name: their directory part
// is tested. A Hudson or *.MSG path is the directory the door writes into,
// with or without its trailing "/".
TEST_F(SetupScreens, PathWarningTestsTheDirectoryTheDoorUses) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("jam").c_str(), 0755), 0);
  constexpr int kHudson = 1, kJam = 2, kMsg = 3;
  struct Case {
    int type;
    std::string path;
    bool warned;      // on the message-base screen
    bool menuWarned;  // the same path as a menu file
  };
  const Case cases[] = {
      {kJam, dir.File("jam") + "/SYSOP", false, false},
      {kJam, dir.File("missing") + "/SYSOP", true, true},
      {kMsg, dir.File("netmail"), true, false},     // the directory itself is missing
      {kMsg, dir.File("jam"), false, false},
      {kHudson, dir.File("missing") + "/", true, true},
      {kHudson, dir.File("jam"), false, false},
  };
  static bool warned;
  gSetupTurnExtra = [] { warned = warned || (gWindows[4].open && gWindows[4].title == "Warning!"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " type " + std::to_string(c.type));
    for (int screen = 0; screen < 2; ++screen) {
      SetDefaults();
      gConfig.MsgBaseType = static_cast<uint8_t>(c.type);
      warned = false;
      gRanOut = 0;
      bool want = screen == 0 ? c.warned : c.menuWarned;
      if (screen == 0) {
        Keys(std::vector<PcKey>{kDownKey, kEnterKey, S(kScanEnd)} + Clear(80) + Text(c.path) + std::vector<PcKey>{kEnterKey});
        if (want) Keys({K('x')});
        Keys({kEscKey});
        EditMsgBaseSettings();
        EXPECT_EQ(gConfig.MsgBasePath.Text(), c.path);
      } else {
        Keys(std::vector<PcKey>{kEnterKey} + Text(c.path) + std::vector<PcKey>{kEnterKey});
        if (want) Keys({K('x')});
        Keys({kEscKey});
        EditMenuFiles();
        EXPECT_EQ(gConfig.MenuFile.Text(), c.path);   // stored all the same
      }
      EXPECT_EQ(warned, want) << (screen == 0 ? "message base" : "menu file");
      EXPECT_EQ(gRanOut, 0);
    }
  }
}

TEST_F(SetupScreens, TypePopupDoesNotWrapAndAddressesBecomeReachable) {
  gMsgLabels.clear();
  gSetupTurnExtra = RecordMsgLabel;
  // HUDSON: Up stays, Down Down gives *.MSG, Down stays.
  Keys({kEnterKey, kUpKey, kDownKey, kDownKey, kDownKey, kEscKey, kEnterKey, kUpKey, kEscKey});
  EditMsgBaseSettings();
  EXPECT_EQ(gConfig.MsgBaseType, 3);
  EXPECT_TRUE(changesMade);
  EXPECT_EQ(gMsgLabels.back(), 6);   // Up from line 1 goes to the last address line
}

TEST_F(SetupScreens, PagingAcceptedOnlyAsAWhole) {
  // 24:00 end time is fine; with a new duration.
  Keys(std::vector<PcKey>{kDownKey, kEnterKey} + Clear(2) + Text("24") + std::vector<PcKey>{kEnterKey} + Clear(2) +
       Text("0") + std::vector<PcKey>{kEnterKey, kDownKey, kEnterKey} + Clear(3) + Text("999") +
       std::vector<PcKey>{kEnterKey, kEscKey});
  EditPagingHours();
  EXPECT_EQ(gConfig.PageEndHour, 24);
  EXPECT_EQ(gConfig.PageEndMinute, 0);
  EXPECT_EQ(gConfig.PageDuration(), 999);
  EXPECT_TRUE(changesMade);
  // An end hour of 0 drops every edit, the duration too.
  changesMade = false;
  Keys(std::vector<PcKey>{kDownKey, kEnterKey} + Clear(2) + Text("0") + std::vector<PcKey>{kEnterKey, kEnterKey, kDownKey,
       kEnterKey} + Clear(3) + Text("5") + std::vector<PcKey>{kEnterKey, kEscKey});
  EditPagingHours();
  EXPECT_EQ(gConfig.PageEndHour, 24);
  EXPECT_EQ(gConfig.PageDuration(), 999);
  EXPECT_FALSE(changesMade);
}

TEST_F(SetupScreens, EscInStartHourMovesToMinuteThenLeaves) {
  Keys(std::vector<PcKey>{kEnterKey, kEscKey} + Clear(2) + Text("30") + std::vector<PcKey>{kEscKey});
  EditPagingHours();
  EXPECT_EQ(gRanOut, 0);
  EXPECT_EQ(gConfig.PageStartMinute, 0);   // ESC kept the old minute too
  EXPECT_FALSE(gWindows[3].open);
}

// --- Hot keys and menu files ------------------------------------------------

TEST_F(SetupScreens, HotKeyDuplicateFallsBackToThisEditsWorkingKey) {
  // Write W -> Z, Read R -> W, then Write W again: refused, Write stays Z.
  Keys(std::vector<PcKey>{kDownKey, kDownKey, kEnterKey, kBs, K('z'), kEnterKey});
  Keys(std::vector<PcKey>{kDownKey, kEnterKey, kBs, K('w'), kEnterKey});
  Keys(std::vector<PcKey>{kUpKey, kEnterKey, kBs, K('w'), kEnterKey, K('x'), kEscKey});
  EditHotKeys();
  EXPECT_EQ(gRanOut, 0);
  EXPECT_EQ(gConfig.WriteKey.Text(), "Z");
  EXPECT_EQ(gConfig.ReadKey.Text(), "W");
  EXPECT_TRUE(changesMade);
}

TEST_F(SetupScreens, HotKeyEmptyRules) {
  static int errors;
  errors = 0;
  gSetupTurnExtra = [] {
    if (gWindows[4].open && gWindows[4].title == "Error!") ++errors;   // one wait per error
  };
  // Quit emptied: "recommended" error and Q; Yell emptied: accepted.
  Keys(std::vector<PcKey>{kEnterKey, kBs, kEnterKey, K('x'), kDownKey, kEnterKey, kBs, kEnterKey});
  // Program Info and Log-off emptied: two empty optional keys are no duplicates.
  Keys(std::vector<PcKey>{kDownKey, kDownKey, kDownKey, kDownKey, kEnterKey, kBs, kEnterKey, kDownKey, kEnterKey, kBs,
                          kEnterKey, kEscKey});
  EditHotKeys();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(gConfig.QuitKey.Text(), "Q");
  EXPECT_EQ(gConfig.PageKey.Text(), "");
  EXPECT_EQ(gConfig.InfoKey.Text(), "");
  EXPECT_EQ(gConfig.LogoffKey.Text(), "");
}

// Every key is compared with all eight others, the optional ones too.
TEST_F(SetupScreens, HotKeyDuplicatesAmongOptionalKeys) {
  struct Case {
    int line;          // the line edited
    char typed;
    const char* why;
  };
  const Case cases[] = {
      {7, 'p', "Log-off against Program Info"},
      {6, 'g', "Program Info against Log-off"},
      {9, '?', "Write Msg to Sysop against Help"},
      {2, 'u', "Yell against Upload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SetDefaults();
    changesMade = false;
    gRanOut = 0;
    Keys(std::vector<PcKey>(static_cast<size_t>(c.line - 1), kDownKey) +
         std::vector<PcKey>{kEnterKey, kBs, K(c.typed), kEnterKey, K('x'), kEscKey});
    EditHotKeys();
    EXPECT_EQ(gRanOut, 0);   // the error took exactly one key
    EXPECT_FALSE(changesMade);
  }
}

TEST_F(SetupScreens, StoredLowerCaseKeyIsSavedUpperCasedAsAChange) {
  gConfig.HelpKey.Set("h");
  Keys({kEscKey});
  EditHotKeys();
  EXPECT_TRUE(changesMade);
  EXPECT_EQ(gConfig.HelpKey.Text(), "H");
}

TEST_F(SetupScreens, HotKeysWithoutChangeAndQuitAgainstWrite) {
  // "w" typed for Quit collides with Write's "W"; the line goes back to Q.
  Keys(std::vector<PcKey>{kEnterKey, kBs, K('w'), kEnterKey, K('x'), kEscKey});
  EditHotKeys();
  EXPECT_FALSE(changesMade);
  EXPECT_EQ(gConfig.QuitKey.Text(), "Q");
  EXPECT_FALSE(gWindows[3].open);
}

TEST_F(SetupScreens, MenuFilesKeepCaseAndEscEndsOnlyTheField) {
  Keys(std::vector<PcKey>{kEnterKey} + Text("/tmp/MyMenu") + std::vector<PcKey>{kEnterKey, kDownKey, kEnterKey} +
       Text("/tmp/head") + std::vector<PcKey>{kEscKey, kDownKey, kEnterKey} + Text("/tmp/Foot") +
       std::vector<PcKey>{kEnterKey, kEscKey});
  EditMenuFiles();
  EXPECT_EQ(gRanOut, 0);
  EXPECT_EQ(gConfig.MenuFile.Text(), "/tmp/MyMenu");
  EXPECT_EQ(gConfig.HeaderFile.Text(), "");
  EXPECT_EQ(gConfig.FooterFile.Text(), "/tmp/Foot");
  EXPECT_TRUE(changesMade);
}

// ESC that ends a field still ends the screen when a warning or error pop-up
// comes in between: the pop-up's own key does not take its place.
TEST_F(SetupScreens, EscInAFieldEndsTheScreenAfterItsPopUp) {
  struct Case {
    const char* what;
    void (*prepare)();
    void (*screen)();
    std::vector<PcKey> keys;   // up to the ESC in the field
    int popUps;
  };
  const Case cases[] = {
      {"stored Quit key empty: recommended", [] { gConfig.QuitKey.Set(""); }, EditHotKeys, {kEnterKey, kEscKey}, 1},
      {"stored Write key equals Quit: duplicate", [] { gConfig.WriteKey.Set("Q"); }, EditHotKeys, {kEnterKey, kEscKey}, 1},
      {"message base in a missing directory", [] { gConfig.MsgBasePath.Set("/no/such/dir/jam/SYSOP"); },
       EditMsgBaseSettings, {kDownKey, kEnterKey, kEscKey}, 1},
      {"free protocol slot: an empty key is no duplicate", [] {}, [] { EditProtocol(4); }, {kDownKey, kEnterKey, kEscKey}, 0},
  };
  static int popUps;
  gSetupTurnExtra = [] {
    if (gWindows[4].open && (gWindows[4].title == "Error!" || gWindows[4].title == "Warning!")) ++popUps;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetDefaults();
    popUps = 0;
    gRanOut = 0;
    c.prepare();
    Keys(c.keys + std::vector<PcKey>(static_cast<size_t>(c.popUps), K('x')) + std::vector<PcKey>{kDownKey});
    c.screen();
    EXPECT_EQ(popUps, c.popUps);
    EXPECT_EQ(gRanOut, 0);
    EXPECT_TRUE(KeyPressed());   // the Down after the pop-up's key is still waiting
    EXPECT_FALSE(gWindows[3].open);
    gTerm.keys.clear();
    while (KeyPressed()) ReadKeyChar();
  }
}

// --- Output files -----------------------------------------------------------

TEST_F(SetupScreens, OutputSlotPathAndEnterValue) {
  // Slot 10 via Up; lower-case path kept; Y on an already-YES slot counts.
  Keys(std::vector<PcKey>{kUpKey, kEnterKey} + Text("/bbs/txt/last") + std::vector<PcKey>{kEnterKey, K('x'), K('y'), kEnterKey});
  Keys(std::vector<PcKey>{kDownKey, kEnterKey} + Text("zz") + std::vector<PcKey>{kEscKey, K(' '), kEnterKey, kEscKey});
  EditOutputFiles();
  EXPECT_EQ(gRanOut, 0);
  EXPECT_EQ(gConfig.OutputFile[9].Text(), "/bbs/txt/last");
  EXPECT_EQ(gConfig.OutputEnterPrompt[9], 1);
  EXPECT_EQ(gConfig.OutputFile[0].Text(), "/bbs/txtfiles/orvel");   // ESC dropped the typed path
  EXPECT_EQ(gConfig.OutputEnterPrompt[0], 1);
  changesMade = false;
  gConfig.OutputEnterPrompt[3] = 1;
  Keys(std::vector<PcKey>{kDownKey, kDownKey, kDownKey, kEnterKey, kEnterKey, K('Y'), kEnterKey, kEscKey});
  EditOutputFiles();
  EXPECT_TRUE(changesMade);
}

TEST_F(SetupScreens, OutputListShowsFirst48Characters) {
  gConfig.OutputFile[1].Set(std::string(60, 'p'));
  static std::string line;
  gSetupTurnExtra = [] { line = Row(11, 18, 66); };
  Keys({kEscKey});
  EditOutputFiles();
  EXPECT_EQ(line, std::string(48, 'p') + "\xB3");
}

// --- Protocols --------------------------------------------------------------

TEST_F(SetupScreens, UploadToggleInTheList) {
  Keys({K('u'), K('U'), kEscKey});
  EditProtocols();
  EXPECT_FALSE(changesMade);
  Keys({K('u'), kEscKey});
  EditProtocols();
  EXPECT_TRUE(changesMade);
  EXPECT_EQ(gConfig.UploadEnabled, 1);
}

TEST_F(SetupScreens, ProtocolEditKeepsCommandCaseAndUpperCasesNameAndKey) {
  Keys(std::vector<PcKey>{kDownKey, kDownKey, kDownKey, kEnterKey, kEnterKey} + Clear(6) + Text("sexyz") +
       std::vector<PcKey>{kEnterKey, kDownKey, kEnterKey} + Text("k") + std::vector<PcKey>{kEnterKey, kDownKey, kEnterKey} +
       Text("rz -b %P") + std::vector<PcKey>{kEnterKey, kEscKey, kEscKey});
  EditProtocols();
  EXPECT_EQ(gRanOut, 0);
  EXPECT_EQ(gConfig.ProtocolName[3].Text(), "SEXYZ");
  EXPECT_EQ(gConfig.ProtocolKey[3].Text(), "K");
  EXPECT_EQ(gConfig.ProtocolCommand[3].Text(), "rz -b %P");
  EXPECT_TRUE(changesMade);
}

// ESC in the name field closes the edit window; the key and the command
// edited before in the same visit are stored. A long command shows 44 characters.
TEST_F(SetupScreens, ProtocolEscInNameStoresEarlierEditsAndLongCommandIsCut) {
  const std::string command = "/usr/bin/orvel-rz --port %P --speed %B --name %U --verbose";
  static std::string inList, inWindow;
  gSetupTurnExtra = [] {
    if (gWindows[3].open) inWindow = Row(10, 17, 61);
    else if (gWindows[2].open) inList = Row(13, 31, 75);
  };
  Keys(std::vector<PcKey>{kDownKey, kDownKey, kDownKey, kEnterKey, kDownKey, kEnterKey} + Text("k") +
       std::vector<PcKey>{kEnterKey, kDownKey, kEnterKey} + Text(command) + std::vector<PcKey>{kEnterKey, kDownKey, kEnterKey} +
       Text("typed") + std::vector<PcKey>{kEscKey});
  Keys({kEnterKey, kEscKey, kEscKey});   // open slot 4 again to see the window
  EditProtocols();
  EXPECT_EQ(gRanOut, 0);
  EXPECT_EQ(gConfig.ProtocolName[3].Text(), "<FREE>");
  EXPECT_EQ(gConfig.ProtocolKey[3].Text(), "K");
  EXPECT_EQ(gConfig.ProtocolCommand[3].Text(), command);
  EXPECT_TRUE(changesMade);
  EXPECT_EQ(inList, command.substr(0, 44) + "\xB3");
  EXPECT_EQ(inWindow.substr(0, 44), command.substr(0, 44));
  EXPECT_EQ(inWindow.substr(44), "\xB3");   // the frame right after the 44 columns
}

TEST_F(SetupScreens, ProtocolFreedAndDuplicateKeyRefused) {
  // Slot 2: key "x" collides with slot 1's "X"; the stored key comes back.
  Keys(std::vector<PcKey>{kDownKey, kEnterKey, kDownKey, kEnterKey, kBs, K('x'), kEnterKey, K('k'), kEscKey});
  // Slot 3: the name emptied frees the slot.
  Keys(std::vector<PcKey>{kDownKey, kEnterKey, kEnterKey} + Clear(8) + std::vector<PcKey>{kEnterKey, kEscKey, kEscKey});
  std::string key2 = gConfig.ProtocolKey[1].Text();
  EditProtocols();
  EXPECT_EQ(gRanOut, 0);
  EXPECT_EQ(gConfig.ProtocolKey[1].Text(), key2);
  EXPECT_EQ(gConfig.ProtocolName[2].Text(), "<FREE>");
  EXPECT_EQ(gConfig.ProtocolKey[2].Text(), "");
  EXPECT_EQ(gConfig.ProtocolCommand[2].Text(), "");
  EXPECT_TRUE(changesMade);
}

// The bar covers the name only; a freed long name leaves no letters behind.
TEST_F(SetupScreens, ProtocolNameBarAndFreedNameRedraw) {
  gConfig.ProtocolName[0].Set("RZ");
  gConfig.ProtocolName[1].Set("LONGNAME");
  static std::vector<uint8_t> bar;
  static std::string row11;
  bar.clear();
  gSetupTurnExtra = [] {
    if (!gWindows[2].open || gWindows[3].open) return;
    if (bar.empty())
      for (int col = 18; col <= 26; ++col) bar.push_back(AttrAt(col, 10));
    row11 = Row(11, 18, 26);   // the last list wait is after the edit
  };
  Keys(std::vector<PcKey>{kDownKey, kEnterKey, kEnterKey} + Clear(8) + std::vector<PcKey>{kEnterKey, kEscKey, kEscKey});
  EditProtocols();
  EXPECT_EQ(gRanOut, 0);
  EXPECT_EQ(bar, (std::vector<uint8_t>{0x1B, 0x1B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B}));
  EXPECT_EQ(row11, "<FREE>  \xB3");
}

// An empty protocol key is no key: it clashes with no other slot, free or
// not, so confirming it brings up no error at all; a real duplicate brings up
// one error, however many slots share the key.
TEST_F(SetupScreens, ProtocolKeyDuplicatesOneErrorAtMostAndNeverForEmpty) {
  struct Case {
    const char* what;
    void (*prepare)();
    int slot;
    std::vector<PcKey> typed;   // the key field's new content
    int errors, warnings;       // warning: a named slot left without a key
    const char* stored;
  };
  const Case cases[] = {
      {"free slot, empty key confirmed", [] {}, 4, {}, 0, 0, ""},
      {"slot 1 emptied", [] {}, 1, {kBs}, 0, 1, ""},
      {"slot 2 typed as slot 1", [] {}, 2, {kBs, K('x')}, 1, 0, "Y"},
      {"several slots share the key", [] { gConfig.ProtocolKey[2].Set("X"); gConfig.ProtocolKey[4].Set("X"); }, 2,
       {kBs, K('x')}, 1, 0, "Y"},
  };
  static int errors, warnings;
  gSetupTurnExtra = [] {
    if (gWindows[4].open && gWindows[4].title == "Error!") ++errors;     // one wait per pop-up
    if (gWindows[4].open && gWindows[4].title == "Warning!") ++warnings;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetDefaults();
    c.prepare();
    errors = warnings = 0;
    gRanOut = 0;
    Keys(std::vector<PcKey>{kDownKey, kEnterKey} + c.typed + std::vector<PcKey>{kEnterKey});
    Keys(std::vector<PcKey>(static_cast<size_t>(c.errors), K('x')) + std::vector<PcKey>{kEscKey});
    Keys(std::vector<PcKey>(static_cast<size_t>(c.warnings), K('x')));
    EditProtocol(c.slot);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(gRanOut, 0);
    EXPECT_FALSE(KeyPressed()) << "every key was taken where it belonged";
    EXPECT_EQ(gConfig.ProtocolKey[c.slot - 1].Text(), c.stored);
  }
}

}  // namespace

namespace {

// Paths and commands keep their case; a change of case alone sets no change.
TEST_F(SetupScreens, CaseOnlyPathChangesAreNoChange) {
  // The "x" answers the warning for a missing directory, if shown (else the
  // ENTER-value loop ignores it).
  Keys(std::vector<PcKey>{kEnterKey} + Clear(19) + Text("/BBS/txtfiles/orvel") +
       std::vector<PcKey>{kEnterKey, K('x'), kEnterKey, kEscKey});
  EditOutputFiles();
  EXPECT_FALSE(changesMade);
  EXPECT_EQ(gConfig.OutputFile[0].Text(), "/BBS/txtfiles/orvel");

  Keys(std::vector<PcKey>{kDownKey, kEnterKey} + Clear(12) + Text("/RA/msgbase/") + std::vector<PcKey>{kEnterKey});
  Keys({K('x'), kEscKey});   // the warning for a missing directory, if shown
  EditMsgBaseSettings();
  EXPECT_FALSE(changesMade);

  gConfig.MenuFile.Set("/bbs/menu");
  Keys(std::vector<PcKey>{kEnterKey} + Clear(9) + Text("/BBS/MENU") + std::vector<PcKey>{kEnterKey, K('x'), kEscKey});
  EditMenuFiles();
  EXPECT_FALSE(changesMade);

  Keys(std::vector<PcKey>{kEnterKey, kUpKey, kEnterKey} + Clear(17) + Text("ORVEL-RX %P %B %U") +
       std::vector<PcKey>{kEnterKey, kEscKey, kEscKey});
  EditProtocols();
  EXPECT_FALSE(changesMade);
  EXPECT_EQ(gConfig.ProtocolCommand[0].Text(), "ORVEL-RX %P %B %U");
}

}  // namespace

namespace {

// Settings the door would not act on are flagged as they are typed: a
// missing output directory and a Hudson board outside 1 to 200 by the
// warning pop-up; a hot key the door replaces by its built-in one by a note
// on the help line that takes no key.
TEST_F(SetupScreens, SettingsTheDoorWouldRefuseAreFlagged) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("txt").c_str(), 0755), 0);
  static int warnings;
  gSetupTurnExtra = [] { warnings += gWindows[4].open && gWindows[4].title == "Warning!"; };
  struct Case {
    std::string what;
    void (*screen)();
    std::vector<PcKey> keys;
    int warnings;
  };
  const Case cases[] = {
      {"output slot in a missing directory", EditOutputFiles,
       std::vector<PcKey>{kDownKey, kEnterKey} + Text(dir.File("gone") + "/orvel") + std::vector<PcKey>{kEnterKey, K('x'), kEnterKey, kEscKey}, 1},
      {"output slot in a directory that exists", EditOutputFiles,
       std::vector<PcKey>{kDownKey, kEnterKey} + Text(dir.File("txt") + "/orvel") + std::vector<PcKey>{kEnterKey, kEnterKey, kEscKey}, 0},
      {"output slot left with ESC", EditOutputFiles,
       std::vector<PcKey>{kDownKey, kEnterKey} + Text(dir.File("gone") + "/x") + std::vector<PcKey>{kEscKey, kEnterKey, kEscKey}, 0},
      {"Hudson board 0", EditMsgBaseSettings, {kDownKey, kDownKey, kEnterKey, kBs, K('0'), kEnterKey, K('x'), kEscKey}, 1},
      {"Hudson board 201", EditMsgBaseSettings, {kDownKey, kDownKey, kEnterKey, kBs, K('2'), K('0'), K('1'), kEnterKey, K('x'), kEscKey}, 1},
      {"Hudson board 200", EditMsgBaseSettings, {kDownKey, kDownKey, kEnterKey, kBs, K('2'), K('0'), K('0'), kEnterKey, kEscKey}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetDefaults();
    warnings = 0;
    gRanOut = 0;
    Keys(c.keys);
    c.screen();
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(gRanOut, 0);
    EXPECT_FALSE(KeyPressed());
  }
}

TEST_F(SetupScreens, HotKeyTheDoorWouldReplaceIsNotedOnTheHelpLine) {
  TempDir dir;
  ASSERT_TRUE(WriteTextFile(dir.File("MENU.ANS"), "menu"));
  struct Case {
    const char* what;
    std::string menuFile;
    int line;
    std::string typed;
    bool noted;
  };
  const Case cases[] = {
      {"no menu file: Write becomes Z", "", 3, "z", true},
      {"no menu file: Write typed as its built-in W", "", 3, "w", false},
      {"no menu file: Yell emptied comes back as Y", "", 2, "", true},
      {"menu file missing on disk", dir.File("nomenu"), 3, "z", true},
      {"menu file there, any extension, other case", dir.File("menu"), 3, "z", false},
      {"a relative menu file cannot be looked at here", "menus/main", 3, "z", false},
      {"the sysop-message key is always the configured one", "", 9, "m", false},
  };
  static std::string helpLine;
  static int selected;
  gSetupTurnExtra = [] {
    if (AttrAt(23, 10 + selected) == 0x1B) helpLine = Row(25, 1, 80);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetDefaults();
    gConfig.MenuFile.Set(c.menuFile);
    selected = c.line;
    gRanOut = 0;
    helpLine.clear();
    Keys(std::vector<PcKey>(static_cast<size_t>(c.line - 1), kDownKey) + std::vector<PcKey>{kEnterKey, kBs} +
         Text(c.typed) + std::vector<PcKey>{kEnterKey, kEscKey});
    EditHotKeys();
    EXPECT_EQ(gRanOut, 0) << "the note takes no key";
    EXPECT_EQ(helpLine.find("the door takes its built-in key") != std::string::npos, c.noted) << helpLine;
    std::string stored = c.line == 2 ? gConfig.PageKey.Text() : c.line == 3 ? gConfig.WriteKey.Text() : gConfig.SysopMessageKey.Text();
    EXPECT_EQ(stored, UpperCase(c.typed)) << "stored all the same";
  }
}

}  // namespace
