// The input field: display and scrolling, classes, insert mode, exit codes, F3.
#include "fixture.h"

#include "platform/keydecoder.h"
#include "platform/terminal.h"
#include "setupui/inputfield.h"

namespace {

// Feeds one key per wait and records what the field showed at each wait.
struct Script {
  std::vector<PcKey> keys;
  size_t next = 0;
  std::vector<std::string> shown;   // the field's cells at each wait
  std::vector<int> cursorX;
  int column = 10, row = 5, width = 15;
};
Script* gScript = nullptr;

void ScriptTurn() {
  Script& s = *gScript;
  s.shown.push_back(RowText(s.row, s.column, s.column + s.width - 1));
  s.cursorX.push_back(gScreen.curX);
  if (s.next < s.keys.size()) TermPushKey(s.keys[s.next++]);
}

PcKey Ch(char c) { return PcKey{static_cast<uint8_t>(c), 0}; }
PcKey Scan(uint8_t s) { return PcKey{0, s}; }
constexpr uint8_t kF3 = 0x3D;
const PcKey kEnter = Ch('\r'), kEsc = Ch(27), kTab = Ch('\t'), kBs = Ch(8);

class Field : public Toolkit {
 protected:
  Script script;
  void SetUp() override {
    Toolkit::SetUp();
    gScript = &script;
    SetInputSource(ScriptTurn);
  }
  std::string Run(std::string text, int maxLength, int cls, std::vector<PcKey> keys) {
    script.keys = std::move(keys);
    InputField(script.column, script.row, script.width, maxLength, text, cls);
    return text;
  }
};

std::string Fill(size_t n) { return std::string(n, '\xB0'); }

std::string Fifty() {
  std::string s;
  for (int i = 0; i < 50; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(Field, LongTextScrollsWithEndHomeLeftRight) {
  std::string fifty = Fifty();
  std::string out = Run(fifty, 80, kClassAny, {Scan(kScanEnd), Scan(kScanHome), Scan(kScanLeft), Scan(kScanEnd),
                                               Scan(kScanLeft), kEnter});
  EXPECT_EQ(out, fifty);
  ASSERT_GE(script.shown.size(), 6u);
  EXPECT_EQ(script.shown[0], fifty.substr(0, 15));
  EXPECT_EQ(script.cursorX[0], 10);
  EXPECT_EQ(script.shown[1], fifty.substr(36, 14) + Fill(1));   // characters 37 to 50 and one fill cell
  EXPECT_EQ(script.cursorX[1], 10 + 14);
  EXPECT_EQ(script.shown[2], fifty.substr(0, 15));
  EXPECT_EQ(script.cursorX[3], 10);                              // Left at position 1 does nothing
  EXPECT_EQ(script.shown[5], fifty.substr(36, 14) + Fill(1));    // Left inside the field does not scroll
  EXPECT_EQ(script.cursorX[5], 10 + 13);
}

TEST_F(Field, RightScrollsAtTheRightEdge) {
  std::string fifty = Fifty();
  std::vector<PcKey> keys(15, Scan(kScanRight));
  keys.push_back(kEnter);
  Run(fifty, 80, kClassAny, keys);
  EXPECT_EQ(script.shown[14], fifty.substr(0, 15));
  EXPECT_EQ(script.cursorX[14], 10 + 14);
  EXPECT_EQ(script.shown[15], fifty.substr(1, 15));
  EXPECT_EQ(script.cursorX[15], 10 + 14);
}

TEST_F(Field, BackspaceAtTheLeftEdgeScrollsBack) {
  std::string fifty = Fifty();
  // End shows 37..50; 14 Backspaces bring the cursor to the left edge; the
  // next one must scroll instead of leaving the field.
  std::vector<PcKey> keys{Scan(kScanEnd)};
  for (int i = 0; i < 16; ++i) keys.push_back(kBs);
  keys.push_back(kEnter);
  std::string out = Run(fifty, 80, kClassAny, keys);
  EXPECT_EQ(out, fifty.substr(0, 34));
  for (size_t i = 0; i < script.cursorX.size(); ++i) {
    EXPECT_GE(script.cursorX[i], 10) << i;
    EXPECT_LE(script.cursorX[i], 10 + 14) << i;
  }
  // After 14 the cursor stands on the first visible cell (position 37, after
  // the end); the last two move the first visible position back with it.
  EXPECT_EQ(script.cursorX[15], 10);
  EXPECT_EQ(script.shown[15], Fill(15));
  EXPECT_EQ(script.cursorX.back(), 10);
  EXPECT_EQ(script.shown.back(), Fill(15));
}

struct ClassCase {
  int cls;
  std::string typed;
  std::string stored;
  int bells;
};

TEST_F(Field, ClassesAcceptAndRefuse) {
  const ClassCase cases[] = {
      {kClassDigits, "1a2", "12", 1},
      {kClassLetters, "aB1", "aB", 1},
      {kClassAny, "x}y`z", "xyz", 2},
      {kClassAny, "A !~[]{;/\\", "A !~[]{;/\\", 0},
      {kClassPath, "c:/a b", "c:/ab", 1},
      {kClassNumber, "1e+5.x", "1e+5.", 1},
      {kClassPhone, "(0)1-2,3a", "(0)1-2,3", 1},
      {kClassSigned, "+1-2.", "+1-2", 1},
      {kClassNone, "ab", "", 2},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.typed);
    ResetToolkit();
    SetInputSource(ScriptTurn);
    script = Script{};
    std::vector<PcKey> keys;
    for (char ch : c.typed) keys.push_back(Ch(ch));
    keys.push_back(kEnter);
    PcGotoXY(1, 20);
    EXPECT_EQ(Run("", 20, c.cls, keys), c.stored);
    EXPECT_EQ(FieldExitCode, kFieldEnter);
  }
}

TEST_F(Field, NoClassAcceptsCharacterZero) {
  for (int cls = kClassNone; cls <= kClassSigned; ++cls) EXPECT_FALSE(FieldAccepts(cls, 0)) << cls;
}

TEST_F(Field, OverwriteInsertAndMaximumLength) {
  // Overwrite in the middle replaces; at the end it appends up to the maximum,
  // where the cursor stays on the last character and the next one replaces it.
  EXPECT_EQ(Run("abcd", 6, kClassAny, {Scan(kScanHome), Ch('X'), Ch('Y'), Scan(kScanEnd), Ch('1'), Ch('2'), Ch('3'), kEnter}),
            "XYcd13");
  EXPECT_FALSE(FieldInsertMode);
  // Ins turns insert on; in a full field further characters are dropped.
  script = Script{};
  EXPECT_EQ(Run("abcd", 5, kClassAny, {Scan(kScanIns), Scan(kScanHome), Ch('X'), Ch('Y'), kEnter}), "Xabcd");
  EXPECT_TRUE(FieldInsertMode);
  EXPECT_EQ(gScreen.cursor, kCursorNormal);
  // The next field starts in insert mode.
  script = Script{};
  EXPECT_EQ(Run("abc", 10, kClassAny, {Scan(kScanHome), Ch('Z'), kEnter}), "Zabc");
  // Overwrite inside a full field still replaces.
  script = Script{};
  EXPECT_EQ(Run("abcde", 5, kClassAny, {Scan(kScanIns), Scan(kScanHome), Ch('X'), kEnter}), "Xbcde");
  EXPECT_FALSE(FieldInsertMode);
}

TEST_F(Field, DelAndBackspace) {
  EXPECT_EQ(Run("abcdef", 10, kClassAny, {Scan(kScanHome), Scan(kScanRight), Scan(kScanDel), Scan(kScanEnd), kBs, kEnter}),
            "acde");
  EXPECT_EQ(script.shown.back(), "acde" + Fill(11));
}

struct ExitCase {
  PcKey key;
  bool stored;
  uint8_t code;
};

TEST_F(Field, ExitKeysAndF3) {
  const ExitCase cases[] = {{kEnter, true, kFieldEnter}, {kTab, true, kFieldDown}, {Scan(kScanDown), true, kFieldDown},
                            {Scan(kScanUp), true, kFieldUp}, {kEsc, false, kFieldEsc}};
  for (const ExitCase& c : cases) {
    ResetToolkit();
    SetInputSource(ScriptTurn);
    script = Script{};
    EXPECT_EQ(Run("old", 10, kClassAny, {Ch('X'), c.key}), c.stored ? "oldX" : "old");
    EXPECT_EQ(FieldExitCode, c.code);
  }
  script = Script{};
  EXPECT_EQ(Run("old", 10, kClassAny, {kBs, kBs, Ch('n'), Scan(kF3), Ch('Q'), kEnter}), "Qld");
  EXPECT_EQ(script.shown[4], "old" + Fill(12));
}

TEST_F(Field, ExitCodeZeroIgnoresUpDownAndKeepsZero) {
  std::string text = "ab";
  uint8_t code = 0;
  bool insert = false;
  script.keys = {Scan(kScanUp), Scan(kScanDown), Ch('c'), kEnter};
  InputField(10, 5, 15, 10, text, kClassAny, code, insert, 0x1F);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(code, 0);
}

TEST_F(Field, ExitCodeOneIgnoresCursorKeys) {
  std::string text = "ab";
  uint8_t code = 1;
  bool insert = false;
  script.keys = {Scan(kScanHome), kBs, Scan(kScanIns), Ch('c'), kEnter};
  InputField(10, 5, 15, 10, text, kClassAny, code, insert, 0x1F);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(code, kFieldEnter);
  EXPECT_FALSE(insert);
}

TEST_F(Field, FinalDrawUsesConsoleColourWithBlackFill) {
  PcTextAttr(0x0B);
  Run("ab", 10, kClassAny, {kEnter});
  EXPECT_EQ(AttrAt(10, 5), 0x0B);
  EXPECT_EQ(CharAt(12, 5), 0xB0);
  EXPECT_EQ(AttrAt(12, 5), 0x00);
}

}  // namespace
