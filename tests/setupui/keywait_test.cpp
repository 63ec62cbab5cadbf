// The key wait: screen saver after the idle limit, the screen given back on
// the next key; symbol texts and the time text.
#include "fixture.h"
#include "platform/clock.h"
#include "platform/keydecoder.h"
#include "platform/terminal.h"
#include "setupui/symbols.h"

namespace {

LocalDateTime At(int h, int m, int s) {
  LocalDateTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 1;
  t.hour = h;
  t.minute = m;
  t.second = s;
  return t;
}

struct SaverRun {
  int turns = 0;
  int seconds = 0;            // seconds the fixed clock has advanced
  int keyAtSecond = 0;        // push the key once this many seconds passed
  bool changedBefore = false; // the screen changed before the idle limit
  bool changedAfter = false;  // ... and after it
  std::vector<PcCell> start;
};
SaverRun* gRun = nullptr;

// Each turn of the wait: a few turns per second of the fixed clock.
void SaverTurn() {
  SaverRun& r = *gRun;
  ++r.turns;
  if (r.turns % 3 == 0) {
    ++r.seconds;
    int total = 10 * 3600 + r.seconds;
    ClockSetFixed(At(total / 3600, total / 60 % 60, total % 60), false);
  }
  bool changed = !SameCellsQuiet(r.start);
  if (r.seconds <= 120) r.changedBefore = r.changedBefore || changed;
  if (r.seconds >= 123) r.changedAfter = r.changedAfter || changed;
  if (r.seconds >= r.keyAtSecond) TermPushKey(PcKey{'x', 0});
}

class KeyWait : public Toolkit {
 protected:
  void TearDown() override {
    ClockUseReal();
    Toolkit::TearDown();
  }
};

TEST_F(KeyWait, SaverStartsAfter120IdleSecondsAndKeyRestoresScreen) {
  FillPattern();
  PcGotoXY(33, 7);
  ClockSetFixed(At(10, 0, 0), false);
  SaverRun run;
  run.keyAtSecond = 200;
  run.start = Snapshot();
  gRun = &run;
  SetInputSource(SaverTurn);
  EXPECT_FALSE(WaitKey());
  EXPECT_EQ(LastKey, 'x');
  EXPECT_FALSE(run.changedBefore);
  EXPECT_TRUE(run.changedAfter);
  EXPECT_TRUE(SameCells(run.start, Snapshot()));
  EXPECT_EQ(gScreen.curX, 33);
  EXPECT_EQ(gScreen.curY, 7);
}

// Menus and screens read their keys straight from the keyboard: however long
// the sysop waits there, the screen saver belongs to the field's WaitKey.
TEST_F(KeyWait, MenuKeyReadRunsNoSaver) {
  FillPattern();
  ClockSetFixed(At(10, 0, 0), false);
  SaverRun run;
  run.keyAtSecond = 200;
  run.start = Snapshot();
  gRun = &run;
  SetInputSource(SaverTurn);
  EXPECT_EQ(ReadKeyCode(), 'x');
  EXPECT_GE(run.seconds, 200);
  EXPECT_FALSE(run.changedBefore);
  EXPECT_FALSE(run.changedAfter);
}

TEST_F(KeyWait, SaverDrawsClockAndBlanksCells) {
  ClockSetFixed(At(9, 5, 7), false);
  FillPattern();
  ResetScreenSaver();
  gSaver.counter = 121;
  for (int i = 0; i < 200; ++i) ScreenSaverStep(120);
  EXPECT_EQ(RowText(gSaver.clockRow, gSaver.clockColumn, gSaver.clockColumn + 7), "09:05:07");
  EXPECT_EQ(AttrAt(gSaver.clockColumn, gSaver.clockRow), 0x7F);
  int black = 0;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) black += CharAt(col, row) == ' ' && AttrAt(col, row) == 0;
  EXPECT_GT(black, 100);
  // A new second moves the clock and leaves a grey copy behind.
  int oldCol = gSaver.clockColumn, oldRow = gSaver.clockRow;
  ClockSetFixed(At(9, 5, 8), false);
  ScreenSaverStep(120);
  EXPECT_EQ(gSaver.counter, 121);
  EXPECT_GE(gSaver.clockColumn, 1);
  EXPECT_LE(gSaver.clockColumn, 72);
  if (oldCol != gSaver.clockColumn || oldRow != gSaver.clockRow) {
    EXPECT_EQ(AttrAt(oldCol + 7, oldRow) == 0x07 || CharAt(oldCol + 7, oldRow) == ' ', true);
  }
}

TEST_F(KeyWait, ExtendedKeysAndSplitReading) {
  SetInputSource([] {});
  TermPushKey(PcKey{0, kScanUp});
  EXPECT_TRUE(WaitKey());
  EXPECT_EQ(LastKey, 72);
  // One character at a time: the zero first, the scan code is left pending.
  TermPushKey(PcKey{0, kScanDown});
  EXPECT_EQ(ReadKeyChar(), 0);
  EXPECT_TRUE(KeyPressed());
  EXPECT_FALSE(WaitKey());
  EXPECT_EQ(LastKey, 80);
}

TEST_F(KeyWait, TimeTextAndPlainSymbols) {
  ClockSetFixed(At(9, 5, 7), false);
  EXPECT_EQ(TimeText(), "09:05:07");
  LoadSymbolGlyphs();   // no terminal in tests: the symbols stay off
  EXPECT_EQ(CopyrightText(), "Copyright (c)");
  EXPECT_EQ(TrademarkText(), "(TM)");
}

TEST_F(KeyWait, CursorShapes) {
  SetInsertCursor();
  EXPECT_EQ(gScreen.cursor, kCursorInsert);
  SetNormalCursor();
  EXPECT_EQ(gScreen.cursor, kCursorNormal);
  HideCursor();
  EXPECT_EQ(gScreen.cursor, kCursorHidden);
}

}  // namespace
