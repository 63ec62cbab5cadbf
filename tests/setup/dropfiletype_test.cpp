// The drop-file pop-up's four entries and a stored type this program does
// not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "platform/keydecoder.h"
#include "setup/common.h"
#include "setup/general.h"
#include "setupfixture.h"

namespace {

// Drives the drop-file pop-up and the miscellaneous screen with queued keys, then checks both the
// stored configuration and the screen text. Keys must be queued before the screen function is
// called, since it consumes them until it returns. Text visible only while a screen waits is
// copied out by the gSetupTurnExtra hook.
struct DropFileTypeScreen : SetupScreens {};

TEST_F(DropFileTypeScreen, PopupOffersEveryTypeAndWraps) {
  // Static because the hook's lambda captures nothing.
  static std::string shown;
  shown.clear();
  gSetupTurnExtra = [] {
    if (gWindows[4].open && shown.empty())
      for (int row = 9; row <= 12; ++row) shown += Row(row, 56, 67) + "|";
  };
  struct Case { std::vector<PcKey> keys; int type; } cases[] = {
      {{kEnterKey}, 1},
      {{kDownKey, kDownKey, kEnterKey}, 3},
      {{kDownKey, kDownKey, kDownKey, kEnterKey}, 4},
      {{kUpKey, kEnterKey}, 4},
      {{kDownKey, kDownKey, kDownKey, kDownKey, kEnterKey}, 1},
  };
  for (const auto& c : cases) {
    // No case expects 2, so a choice that fails to store shows up. The bar ignores this stored
    // type and starts on entry 1: two Downs give 3, one Up wraps to 4.
    gConfig.DropFileType = 2;
    Keys(c.keys);
    SelectDropFile();
    EXPECT_EQ(gConfig.DropFileType, c.type);
  }
  EXPECT_EQ(shown, "DORINFO1.DEF|DOOR.SYS    |DOOR32.SYS  |BBSDEV.DRP  |");
}

TEST_F(DropFileTypeScreen, UnknownTypeIsShownAndKept) {
  static std::string shown;
  gSetupTurnExtra = [] { shown = Row(14, 61, 72); };
  gConfig.DropFileType = 7;
  changesMade = false;
  Keys({kDownKey, kDownKey, kDownKey, kEscKey});   // over the items, nothing chosen
  EditMiscellaneous();
  // Eleven characters plus one blank fill columns 61 to 72.
  EXPECT_EQ(shown, "Unknown (7) ");
  EXPECT_EQ(gConfig.DropFileType, 7);
  EXPECT_FALSE(changesMade);
}

TEST_F(DropFileTypeScreen, BbsNameReachableForDoor32AndBbsdev) {
  for (int type : {3, 4}) {
    gConfig.DropFileType = static_cast<uint8_t>(type);
    gConfig.BbsName.Set("");
    // Down to item 3, down again lands on 4 (the BBS name), type it.
    Keys(std::vector<PcKey>{kDownKey, kDownKey, kDownKey, kEnterKey} + Text("Night BBS") +
         std::vector<PcKey>{kEnterKey, kEscKey});
    EditMiscellaneous();
    EXPECT_EQ(gConfig.BbsName.Text(), "Night BBS") << type;
  }
}

}  // namespace
