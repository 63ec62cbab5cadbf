// Set-up of the setup-screen tests: default record, blank screen, keys queued
// up front; a wait with no key left gets ESC so a broken screen cannot hang.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "platform/events.h"
#include "platform/keydecoder.h"
#include "platform/terminal.h"
#include "setup/common.h"
#include "setup/general.h"
#include "setup/helptext.h"
#include "setup/hotkeys.h"
#include "setup/mainmenu.h"
#include "setup/msgbasesettings.h"
#include "setup/outputfiles.h"
#include "setup/protocols.h"
#include "setupui/boxes.h"
#include "setupui/fixture.h"
#include "setupui/keywait.h"
#include "setupui/screen.h"
#include "setupui/windows.h"

// Counts the waits that ran dry and were fed ESC. A value above 0 after a test means the screen
// asked for more keys than were queued.
inline int gRanOut = 0;
inline void (*gSetupTurnExtra)() = nullptr;

// The extra hook runs first, so keys it pushes are seen by the check below. KeyPressed is asked as
// well because an extended key read one character at a time leaves its scan code pending; ESC is
// added just when both find nothing.
inline void SetupTurn() {
  if (gSetupTurnExtra) gSetupTurnExtra();
  if (gTerm.keys.empty() && !KeyPressed()) {
    ++gRanOut;
    TermPushKey(PcKey{27, 0});
  }
}

inline void Keys(const std::vector<PcKey>& keys) {
  for (const PcKey& k : keys) TermPushKey(k);
}
inline PcKey K(char c) { return PcKey{static_cast<uint8_t>(c), 0}; }
inline PcKey S(uint8_t scan) { return PcKey{0, scan}; }
inline const PcKey kEnterKey{13, 0}, kEscKey{27, 0}, kUpKey{0, kScanUp}, kDownKey{0, kScanDown}, kF1Key{0, kScanF1};
inline std::vector<PcKey> Text(const std::string& s) {
  std::vector<PcKey> v;
  for (unsigned char c : s) v.push_back(PcKey{c, 0});
  return v;
}
inline std::vector<PcKey> operator+(std::vector<PcKey> a, const std::vector<PcKey>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::string Row(int row, int from, int to) {
  std::string s;
  for (int col = from; col <= to; ++col) s += static_cast<char>(CharAt(col, row));
  return s;
}

class SetupScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetToolkit();
    while (KeyPressed()) ReadKeyChar();
    SetDefaults();
    // Cleared after SetDefaults, so a test starts from false whatever loading the defaults did.
    changesMade = false;
    gRanOut = 0;
    gSetupTurnExtra = nullptr;
    SetInputSource(SetupTurn);
  }
  void TearDown() override {
    // The hook is global and would outlive the test that set it, so source and hook are both
    // dropped here.
    SetInputSource(nullptr);
    gSetupTurnExtra = nullptr;
    gTerm.keys.clear();
    while (BoxCount() > 0) PopBox();
  }
};
