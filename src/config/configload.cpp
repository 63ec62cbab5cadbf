// Loading ORVEL.CFG: the version check and upgrade, the door's lines before it
// gives up, and the setup program's questions about a newer, empty or
// truncated file.
#include "config/configload.h"

#include "config/config.h"
#include "config/log.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/events.h"
#include "platform/exit.h"
#include "platform/pcscreen.h"
#include "platform/runerror.h"
#include "platform/terminal.h"

size_t gConfigBytesRead = 0;
bool AbortOnConfigProblem = false;

namespace {

constexpr uint16_t kFirstWithTextColours = 3106;

constexpr const char* kNotFound = "\xFE ORVEL.CFG not found !";
constexpr const char* kAborted = "\xFE Program aborted";
constexpr const char* kWrongVersion = "\xFE Wrong version nr of ORVEL.CFG";
constexpr const char* kRunSetup = "\xFE Run ORVELCFG.EXE to correct this";
constexpr const char* kEmpty = "\xFE ORVEL.CFG is empty (0 bytes)";
constexpr const char* kUpdated = "Configuration updated to new level";
const std::string kNewerLines[4] = {
    "Version number of this ORVEL is         ",
    "older than the version you currently uses.",
    "Some data could be lost if you continue   ",
    "Continue anyway? (Y/N)                    ",
};
constexpr int kUpdateNoticeMs = 3000;

constexpr uint8_t kLightRed = 12;
constexpr uint8_t kNoticeBox = 1 * 16 + 15;     // white on blue
constexpr uint8_t kNoticeText = 0x80 | (1 * 16 + 14);  // yellow blinking on blue
constexpr uint8_t kWarningBox = 4 * 16 + 15;    // white on red
constexpr uint8_t kWarningText = 4 * 16 + 14;   // yellow on red

// The door's two lines before it gives up, on the local screen and (when
// that is not the caller) on standard error.
[[noreturn]] void DoorGiveUp(const char* first, const char* second, bool clear, int code) {
  if (clear) {
    PcTextAttr(7);
    PcClrScr();
  }
  PcTextAttr(kLightRed);
  PcWrite(first);
  PcWrite("\r\n");
  PcWrite(second);
  PcWrite("\r\n");
  TermPaint(true);
  // The configuration could not be read: its log is unknown.
  gLocalEndLineLog = WriteEndLineInProgramDirectory;
  LocalEndLine(first);
  LocalEndLine(second);
  ExitProgram(code);
}

// A double-line box from (col,row), `width` wide and `height` high.
void DrawBox(int col, int row, int width, int height, uint8_t attr) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool top = y == 0, bottom = y == height - 1, left = x == 0, right = x == width - 1;
      uint8_t ch = ' ';
      if (top || bottom) ch = 0xCD;
      if (left || right) ch = 0xBA;
      if (top && left) ch = 0xC9;
      if (top && right) ch = 0xBB;
      if (bottom && left) ch = 0xC8;
      if (bottom && right) ch = 0xBC;
      PcPutCell(col + x, row + y, ch, attr);
    }
  }
}

void PutText(int col, int row, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    PcPutCell(col + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), attr);
}

void ClearLocalScreen() {
  PcWindow(1, 1, kScreenCols, kScreenRows);
  PcTextAttr(7);
  PcClrScr();
}

void ShowUpdateNotice() {
  ClearLocalScreen();
  DrawBox(23, 6, 38, 5, kNoticeBox);
  PutText(25, 8, kUpdated, kNoticeText);
  TermPaint(true);
  SleepMs(kUpdateNoticeMs);
}

// The four lines in the warning box; true when the sysop answers Y.
bool AskInWarningBox(const std::string (&lines)[4]) {
  ClearLocalScreen();
  DrawBox(23, 6, 48, 6, kWarningBox);
  for (int i = 0; i < 4; ++i) PutText(25, 7 + i, lines[i].substr(0, 44), kWarningText);
  TermPaint(true);
  int key = ConfigAskKey();
  return key == 'Y' || key == 'y';
}

// A short file in words: how much of the record it holds.
std::string ShortFileText(size_t bytes) {
  return "ORVEL.CFG is truncated: " + std::to_string(bytes) + " of " + std::to_string(kConfigSize) +
         " bytes, the missing settings read as zero";
}

// The setup program's question about an empty or truncated file, in the
// newer-version box; the lines also go to standard error when that is not
// the screen, so a run without a terminal says why it stopped. True on Y.
bool AskAboutFile(const std::string (&lines)[4]) {
  for (const std::string& line : lines)
    if (!line.empty()) StderrLine(line);
  return AskInWarningBox(lines);
}

// Gives the fields that records before 3106 lack their defaults.
void UpgradeOldRecord() {
  gConfig.SetVersion(ConfigVersion);
  gConfig.TextForeground = 15;
  gConfig.TextBackground = 0;
  gConfig.BbsName.Set("");
  gConfig.Switch6 = 0;
  gConfig.SetPageDuration(10);
  gConfig.ReservedText.Set("");
  gConfig.DropFileType = 1;
}

int LocalKey() {
  if (!gTerm.present) return 0;  // no local keyboard: as any key but Y
  for (;;) {
    if (TermKeyWaiting()) return TermReadKey().ch;
    WaitForInput(-1);
  }
}

}  // namespace

int (*ConfigAskKey)() = LocalKey;

void LoadConfig() {
  std::string path = ConfigPath();
  DosFile f;
  // Only a missing file is "not found"; one that cannot be read is a run-time error.
  if (!DosOpenReadIfExists(f, path)) {
    if (AbortOnConfigProblem) DoorGiveUp(kNotFound, kAborted, false, 1);
    SetDefaults();
    SaveConfig();
    return;
  }
  // At most one record; a shorter file leaves the rest zero.
  uint8_t buf[kConfigSize] = {};
  size_t got = DosRead(f, buf, sizeof buf);
  DosClose(f);
  std::memcpy(&gConfig, buf, sizeof gConfig);
  gConfigBytesRead = got;

  bool saveWhole = false;
  if (got == 0) {
    if (AbortOnConfigProblem) DoorGiveUp(kEmpty, kRunSetup, true, 2);
    const std::string lines[4] = {"ORVEL.CFG is empty (0 bytes).", "",
                                  "Write it with the default settings?", "(Y/N)"};
    if (!AskAboutFile(lines)) ExitProgram(0);
    SetDefaults();
    SaveConfig();
    return;
  }
  uint16_t version = gConfig.Version();
  if (got < kConfigSize && version == ConfigVersion) {
    if (AbortOnConfigProblem) {
      // The bytes present are used; the sysop hears of it where he looks.
      std::string text = ShortFileText(got);
      WriteLog("! " + text);
      StderrLine(text);
      return;
    }
    const std::string lines[4] = {"ORVEL.CFG is truncated: " + std::to_string(got) + " of " +
                                      std::to_string(kConfigSize) + " bytes,",
                                  "the missing settings read as zero.", "Save the record whole now?",
                                  "(Y/N)"};
    saveWhole = AskAboutFile(lines);
  }
  if (version == ConfigVersion) {
    if (saveWhole) SaveConfig();
    return;
  }
  if (AbortOnConfigProblem) DoorGiveUp(kWrongVersion, kRunSetup, true, 2);
  if (version < ConfigVersion) {
    ShowUpdateNotice();
    if (version < kFirstWithTextColours) UpgradeOldRecord();
  } else if (!AskInWarningBox(kNewerLines)) {
    ExitProgram(0);
  }
  SaveConfig();
}
