// Console output: the colour sequences byte for byte as the caller receives
// them, clears, cursor moves with and without ANSI, waits and text helpers.
#include "doorkit/console.h"

#include <string>

#include "kitfixture.h"
#include "platform/clock.h"

namespace {
using kit::Esc;

// Every test starts from a reset kit with ANSI on and compares two results of a console call: the
// bytes a kit::Caller received and the state of the local screen. Sent() hands over only what
// arrived since its last call, so the tests also use it to drop bytes they do not want to compare.
// Flags such as gDoor.RemoteOnly are shared by all output calls, which is why several tests check
// that nothing stays switched after an operation.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::ResetKit();
    gDoor.Ansi = true;
  }
};

TEST_F(ConsoleTest, SetColorSequencesOnTheWire) {
  struct Case {
    uint8_t fg, bg;
    std::string wire;
  } cases[] = {
      {14, 0, Esc("[1;33;40m") + Esc("[0m") + Esc("[1;33;40m")},
      {3, 0, Esc("[0m") + Esc("[0;36;40m") + Esc("[0m") + Esc("[0;36;40m")},
      {15, 1, Esc("[1;37;40m") + Esc("[0m") + Esc("[1;37;44m")},   // the old background first
      {16, 8, ""},
  };
  for (auto& c : cases) {
    // The bytes sent depend on the colours already in force, so each case starts again from the
    // reset state.
    kit::ResetKit();
    gDoor.Ansi = true;
    kit::Caller caller;
    SetColor(c.fg, c.bg);
    EXPECT_EQ(caller.Sent(), c.wire) << int(c.fg) << "," << int(c.bg);
    // The saved pair takes even values that are out of range, while the current colours and the
    // screen attribute do not.
    EXPECT_EQ(gDoor.SavedFg, c.fg);
    EXPECT_EQ(gDoor.SavedBg, c.bg);
    if (c.fg < 16) {
      EXPECT_EQ(gDoor.CurFg, c.fg);
      // The background sits in the high four bits: 15 on 1 gives 1 * 16 + 15 = 31.
      EXPECT_EQ(gScreen.attr, c.bg * 16 + c.fg);
    } else {
      EXPECT_EQ(gScreen.attr, 7);   // out of range: nothing changes
    }
  }
}

TEST_F(ConsoleTest, WithoutAnsiOnlyClearScreenIsSent) {
  kit::Caller caller;
  gDoor.Ansi = false;
  SetColor(14, 1);
  ClearEol();
  EXPECT_EQ(caller.Sent(), "");
  EXPECT_EQ(gScreen.attr, 7);
  ClearScreen();
  EXPECT_EQ(caller.Sent(), Esc("[2J") + Esc("[H"));
}

TEST_F(ConsoleTest, LocalModeSendsNothing) {
  kit::Caller caller;
  // The caller stays attached, so a byte sent by mistake would show up in Sent().
  gDoor.Remote = false;
  SetColor(14, 1);
  WriteLine("hi");
  ClearScreen();
  GotoXY(5, 5);
  EXPECT_EQ(caller.Sent(), "");
  EXPECT_EQ(gScreen.attr, 0x1E);
  EXPECT_EQ(WhereX(), 5);
}

TEST_F(ConsoleTest, WriteGoesToBothSidesAndRemoteOnlyToOne) {
  kit::Caller caller;
  WriteLine("Hello");
  EXPECT_EQ(caller.Sent(), "Hello\r\n");
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 5), "Hello");
  EXPECT_EQ(WhereY(), 2);
  gDoor.RemoteOnly = true;
  WriteStr("xyz");
  gDoor.RemoteOnly = false;
  EXPECT_EQ(caller.Sent(), "xyz");
  EXPECT_EQ(kit::ScreenRow(2).substr(0, 3), "   ");
  WriteStr("");
  EXPECT_EQ(caller.Sent(), "");
}

TEST_F(ConsoleTest, WriteAnsiRendersLocallyAndSendsRaw) {
  kit::Caller caller;
  std::string s = Esc("[1;33;44m") + "Hi" + Esc("[0m");
  WriteAnsi(s);
  EXPECT_EQ(caller.Sent(), s);
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 3), "Hi ");
  // The local side interprets the sequence: bold 33 is colour 14 and 44 is background 1, giving
  // 0x1E. The closing reset brings the attribute back to 7.
  EXPECT_EQ(gScreen.cells[0][0].attr, 0x1E);
  EXPECT_EQ(gScreen.attr, 7);
  // If the flag stayed set, later writes would no longer show on the local screen.
  EXPECT_FALSE(gDoor.RemoteOnly);
}

TEST_F(ConsoleTest, ColorCodeTexts) {
  EXPECT_EQ(ColorCode(2, 0), Esc("[0m") + Esc("[0;32;40m"));
  // Colours 8 to 15 are the bold forms of 0 to 7, so 10 is bold plus the code for 2. Colour 2
  // itself needs a reset in front, which also clears bold.
  EXPECT_EQ(ColorCode(10, 0), Esc("[1;32;40m"));
  EXPECT_EQ(ColorCode(14, 1), Esc("[1;33;44m"));
  EXPECT_EQ(ColorCode(20, 0), "");
  EXPECT_EQ(ColorCode(7, 8), "");   // a background of 8 or more is no colour either
  // ColorCode only builds the text; the current colour stays as it was.
  EXPECT_EQ(gDoor.CurFg, 7);
}

TEST_F(ConsoleTest, GotoWithAnsiSendsThePosition) {
  kit::Caller caller;
  // The arguments are column, then row, while the sequence carries the row first.
  GotoXY(10, 6);
  EXPECT_EQ(caller.Sent(), Esc("[6;10H"));
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 6);
  GotoXY(1, 1);
  EXPECT_EQ(caller.Sent(), Esc("[1;1H"));
}

TEST_F(ConsoleTest, GotoWithoutAnsiImitatesTheMove) {
  kit::Caller caller;
  gDoor.Ansi = false;
  // From column 1 to column 5 the move is made of four spaces.
  GotoXY(5, 1);
  // Moves only the local cursor and sends nothing, so the next move is reckoned from column 5, row
  // 2.
  PcGotoXY(5, 2);
  GotoXY(3, 4);   // two rows down, two columns left
  EXPECT_EQ(caller.Sent(), std::string("    ") + "\n\n\b\b");
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 4);
  // Line feeds, spaces and backspaces cannot go up, so nothing is sent.
  GotoXY(3, 1);   // above the cursor: cannot be reached
  EXPECT_EQ(caller.Sent(), "");
}

TEST_F(ConsoleTest, ClearScreenBothSides) {
  kit::Caller caller;
  WriteStr("abc");
  caller.Sent();
  SetColor(7, 1);
  caller.Sent();
  ClearScreen();
  EXPECT_EQ(caller.Sent(), Esc("[2J") + Esc("[H"));
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 3), "   ");
  // Cleared cells take the colour in force, 7 on 1, not the default.
  EXPECT_EQ(gScreen.cells[0][0].attr, 0x17);
  EXPECT_EQ(WhereX(), 1);
  ClearEol();
  EXPECT_EQ(caller.Sent(), Esc("[K"));
}

// Each pen side gets its half of every operation and no more; output after a
// pen goes to both sides again.
TEST_F(ConsoleTest, PenSidesGetTheirHalfOnly) {
  // Each entry pairs one pen call with its exact bytes and a probe that tells whether the local
  // screen changed.
  struct Op {
    const char* name;
    void (*draw)(const Pen&);
    std::string wire;                 // what the caller gets
    bool (*local)();                  // the local screen shows the operation
  } ops[] = {
      {"write", [](const Pen& p) { PenWrite(p, "ab"); }, "ab",
       [] { return kit::ScreenRow(1).substr(0, 2) == "ab"; }},
      {"colour", [](const Pen& p) { PenColor(p, 14, 1); }, Esc("[1;33;40m") + Esc("[0m") + Esc("[1;33;44m"),
       [] { return gScreen.attr == 0x1E; }},
      {"goto", [](const Pen& p) { PenGoto(p, 5, 3); }, Esc("[3;5H"),
       [] { return WhereX() == 5 && WhereY() == 3; }},
      {"clear eol", [](const Pen& p) { PenClearEol(p); }, Esc("[K"),
       [] { return kit::ScreenRow(1).substr(0, 3) == "   "; }},
      {"clear screen", [](const Pen& p) { PenClearScreen(p); }, Esc("[2J") + Esc("[H"),
       [] { return kit::ScreenRow(1).substr(0, 3) == "   "; }},
  };
  for (PenSide side : {PenSide::kBoth, PenSide::kCallerOnly, PenSide::kLocalOnly}) {
    bool toCaller = side != PenSide::kLocalOnly, toLocal = side != PenSide::kCallerOnly;
    for (const Op& op : ops) {
      kit::ResetKit();
      gDoor.Ansi = true;
      kit::Caller caller;
      // Local text gives the two clears something to remove, and the caller never receives it. The
      // cursor then goes home so that the write and the clear to end of line both act on column 1.
      PcWrite("xyz");
      PcGotoXY(1, 1);
      op.draw(Pen{side});
      EXPECT_EQ(caller.Sent(), toCaller ? op.wire : "") << op.name << " side " << int(side);
      // Compared with toLocal rather than just expected true, so a caller-only pen that touches
      // the local screen fails as well.
      EXPECT_EQ(op.local(), toLocal) << op.name << " side " << int(side);
      if (std::string(op.name) == "colour") {
        EXPECT_EQ(gDoor.CurFg, toCaller ? 14 : 7) << int(side);   // the caller's colours
      }
      WriteStr("q");
      EXPECT_EQ(caller.Sent(), "q") << op.name << " side " << int(side);
    }
  }
}

TEST_F(ConsoleTest, WaitSecondsLastsEighteenTicks) {
  int64_t t0 = MonotonicMs();
  WaitSeconds(0);
  EXPECT_LT(MonotonicMs() - t0, 50);
  t0 = MonotonicMs();
  WaitSeconds(1);
  int64_t took = MonotonicMs() - t0;
  EXPECT_GE(took, 985);    // 18 ticks of 54.9 ms
  EXPECT_LT(took, 1500);
}

TEST_F(ConsoleTest, WaitSecondsBegunJustBeforeMidnightStillLastsEighteenTicks) {
  // The tick count falls back to 0 at midnight; the wait must not care.
  LocalDateTime lastHalfSecond{2026, 12, 31, 23, 59, 59, 50, 4};
  // With true the clock runs on from the given time. It starts half a second before midnight, so a
  // wait of about 988 ms ends on the next day.
  ClockSetFixed(lastHalfSecond, true);
  int64_t t0 = MonotonicMs();
  WaitSeconds(1);
  int64_t took = MonotonicMs() - t0;
  LocalDateTime after = ClockNow();
  // Done before the checks, since this fixture has no TearDown to restore the clock.
  ClockUseReal();
  EXPECT_GE(took, 900);
  EXPECT_LT(took, 2000);
  EXPECT_EQ(after.hour, 0);  // the wait did span midnight
  EXPECT_EQ(after.day, 1);
}

TEST_F(ConsoleTest, WaitsFlushTheLink) {
  kit::Caller caller;
  WriteStr("before the pause");
  DelayMs(1);
  char buf[64];
  // Reads the caller's end directly, so only bytes that DelayMs has already pushed out are found.
  ssize_t n = read(caller.peer, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "before the pause");
}

TEST(ConsoleHelpers, Texts) {
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(2400), "2400");
  EXPECT_EQ(Replicate('x', 3), "xxx");
  EXPECT_EQ(Replicate('x', 0), "");
  // A slash is added only where the text does not end in one, and an empty path becomes the root.
  EXPECT_EQ(AddBackslash("/bbs/doors"), "/bbs/doors/");
  EXPECT_EQ(AddBackslash("/bbs/doors/"), "/bbs/doors/");
  EXPECT_EQ(AddBackslash(""), "/");
}

}  // namespace
