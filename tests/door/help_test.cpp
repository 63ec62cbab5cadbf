// The help pages under the configured keys and the program information screen.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <regex>
#include <string>

#include "config/config.h"
#include "door/help.h"
#include "doorkit/callrecord.h"
#include "doorkit/external.h"
#include "doorkit/kitfixture.h"
#include "platform/link.h"
#include "platform/pcscreen.h"

namespace {

// Cuts out each ESC [ sequence made of digits and semicolons up to its closing letter, so
// "\x1b[1;33mQ" becomes "Q". The expected texts below can then be written without colours; the
// colours are checked on the local screen instead.
std::string Plain(const std::string& s) { return std::regex_replace(s, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), ""); }

class HelpScreensTest : public kit::CallerTest {
 protected:
  void SetUp() override {
    kit::CallerTest::SetUp();
    // The defaults go in after the base fixture's own set-up. A test that wants other keys changes
    // gConfig in its body, once this has run.
    SetDefaults();
    MultitaskerType = 0;
    MultitaskerVersion = 0;
  }
  void TearDown() override {
    // The environment tests set both globals, so they go back to 0 here before the base fixture
    // ends.
    MultitaskerType = 0;
    MultitaskerVersion = 0;
    kit::CallerTest::TearDown();
  }
  // Runs `screen` with one ENTER per page from the caller; the plain text sent.
  std::string Show(void (*screen)(), int pages) {
    // The screen runs to its end inside this call, so its key presses have to be waiting
    // beforehand: 2 pages queue "\r\r". Receive comes after the screen and before `sent` is read.
    CallerTypes(std::string(static_cast<size_t>(pages), '\r'));
    screen();
    Receive();
    return Plain(sent);
  }
};

const std::string kHeading = "                       Help With Functions\r\n\r\n";
const std::string kEnd = "\r\nPress [ENTER] to continue";
// Exactly 40 characters, because it is compared with the first 40 columns of a screen row.
const std::string kTitle = "ORVEL Door v3.2                         ";

TEST_F(HelpScreensTest, DefaultKeysShowBothPagesInFull) {
  std::string seen = Show(ShowHelp, 2);
  // Compared as one unbroken run, so wording, spacing and blank lines all count; tidying a
  // sentence here makes the test fail unless the screen changes with it.
  const std::string page1 =
      kHeading +
      "[Q] With this key you can go back to the BBS\r\n\r\n"
      "[Y] Call Sysop for some help if you need this\r\n\r\n"
      "[W] With this key you can write a message , after you've written this\r\n"
      "    you can press ESCape to  save your message\r\n\r\n"
      "[R] With this key you can Read the current message ,wich was already written\r\n\r\n"
      "[U] With this key you can Upload a new message, This can be done by a \r\n"
      "    Protocol like Zmodem , This file must be in ANSI/ASCII Format \r\n"
      "    and may not be longer then 14 lines, it may also not have some \r\n"
      "    Special codes like  CLS ,Home etc, ORVEL will try to filter these\r\n"
      "    codes . in the most cases the Result ansi will be messy \r\n\r\n" +
      kEnd;
  const std::string page2 =
      kHeading +
      "[P] With this key you can get some information about this door\r\n\r\n"
      "[G] With this key you can log-off directly from this door\r\n\r\n"
      "[?] With this key you get this help text\r\n\r\n" +
      kEnd;
  size_t p1 = seen.find(page1);
  ASSERT_NE(p1, std::string::npos) << seen;
  // The search starts behind page 1, so page 2 has to follow it and cannot match earlier output.
  EXPECT_NE(seen.find(page2, p1 + page1.size()), std::string::npos) << seen;
  // Page 2 is what the local screen shows last: title bar, heading, entries.
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 40), kTitle);
  // 0x1B is light cyan on blue; checking columns 1 and 80 shows that the bar reaches both edges.
  EXPECT_EQ(PcGetCell(1, 1).attr, 0x1B);
  EXPECT_EQ(PcGetCell(80, 1).attr, 0x1B);
  EXPECT_EQ(kit::ScreenRow(4).substr(0, 4), "[P] ");
  EXPECT_EQ(PcGetCell(2, 4).attr, 0x0E);   // the key in yellow
  EXPECT_EQ(PcGetCell(5, 4).attr, 0x03);   // the text in cyan
}

TEST_F(HelpScreensTest, ChangedKeysAsConfiguredAndEmptyKeysLeftOut) {
  gConfig.QuitKey.Set("X");
  gConfig.PageKey.Set("");
  gConfig.ReadKey.Set("m");
  gConfig.LogoffKey.Set("");
  gConfig.HelpKey.Set("H");
  std::string seen = Show(ShowHelp, 2);
  // With the page key empty its entry goes together with its blank line, so [W] follows [X]
  // directly.
  EXPECT_NE(seen.find(kHeading + "[X] With this key you can go back to the BBS\r\n\r\n[W] "), std::string::npos);
  EXPECT_EQ(seen.find("Call Sysop"), std::string::npos);
  EXPECT_NE(seen.find("[m] With this key you can Read"), std::string::npos);
  EXPECT_EQ(seen.find("log-off"), std::string::npos);
  EXPECT_NE(seen.find("[P] With this key you can get some information about this door\r\n\r\n"
                      "[H] With this key you get this help text\r\n\r\n" + kEnd),
            std::string::npos);
}

// The quit entry is the exception to leaving out empty keys: it is still shown, as "[]".
TEST_F(HelpScreensTest, QuitEntryStaysWhenItsKeyIsEmpty) {
  gConfig.QuitKey.Set("");
  gConfig.UploadKey.Set("");
  std::string seen = Show(ShowHelp, 2);
  EXPECT_NE(seen.find(kHeading + "[] With this key you can go back to the BBS"), std::string::npos);
  EXPECT_EQ(seen.find("Upload"), std::string::npos);
}

// An empty `line` stands for the real system, whose text UnameLine works out at run time.
struct InfoCase {
  uint16_t type, version;
  const char* line;
};
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.line; }

class DoorInfoTest : public HelpScreensTest, public ::testing::WithParamInterface<InfoCase> {};

// The system and release uname reports, as "Running under Linux v6.1".
std::string UnameLine() {
  utsname u{};
  EXPECT_EQ(uname(&u), 0);
  std::string release = u.release;
  // Keeps the first two numbers. "6.1.0-13" has its second dot at 3 and its first other character
  // at 5, giving "6.1"; "6.1-rc3" has no second dot and is cut at 3. If neither is found, substr
  // takes the whole string.
  size_t second = release.find('.', release.find('.') + 1);
  size_t end = release.find_first_not_of("0123456789.");
  return std::string("Running under ") + u.sysname + " v" + release.substr(0, std::min(second, end));
}

TEST_P(DoorInfoTest, ShowsTheEnvironment) {
  MultitaskerType = GetParam().type;
  MultitaskerVersion = GetParam().version;
  std::string line = *GetParam().line ? GetParam().line : UnameLine();
  std::string seen = Show(ShowDoorInfo, 1);
  // rfind at position 0 is a starts-with test: no visible text may come before the title.
  EXPECT_EQ(seen.rfind(kTitle + "\r\n\r\n", 0), 0u) << seen;
  EXPECT_NE(seen.find(std::string("\r\n") + line + "\r\n\r\n\r\nPress <\xC4\xC4\xD9 To continue \r\n"),
            std::string::npos)
      << seen;
}

// The high byte is the major version and the low byte the minor, both shown in decimal: 0x030A
// gives 3.10 and 0x0214 gives 2.20.
INSTANTIATE_TEST_SUITE_P(Info, DoorInfoTest,
                         ::testing::Values(InfoCase{0, 0, ""},
                                           InfoCase{1, 0x030A, "Running under Windows v3.10"},
                                           InfoCase{2, 0x0214, "Running under OS/2 v2.20"},
                                           InfoCase{3, 0, "Running under Desqview v0.0"},
                                           InfoCase{4, 0, "Running under Topview v0.0"}));

TEST_F(HelpScreensTest, InfoScreenLinesAndColours) {
  Show(ShowDoorInfo, 1);
  EXPECT_EQ(kit::ScreenRow(1).substr(0, 40), kTitle);
  EXPECT_EQ(PcGetCell(1, 1).attr, 0x0F);
  EXPECT_EQ(PcGetCell(1, 3).attr, 0x0B);
  EXPECT_EQ(PcGetCell(1, 5).attr, 0x05);
  EXPECT_EQ(PcGetCell(1, 7).attr, 0x06);
  std::string system = UnameLine();
  // The extra blank in the comparison catches text left standing behind the version.
  EXPECT_EQ(kit::ScreenRow(9).substr(0, system.size() + 1), system + " ");
  EXPECT_EQ(PcGetCell(1, 9).attr, 0x07);
  EXPECT_EQ(kit::ScreenRow(12).substr(0, 23), "Press <\xC4\xC4\xD9 To continue ");
  EXPECT_EQ(PcGetCell(6, 12).attr, 0x0E);
}

}  // namespace
