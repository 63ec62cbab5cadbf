// ORVEL.CFG: defaults, loading with version check and upgrade, saving.
#include "config/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "config/log.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/events.h"
#include "platform/exit.h"
#include "platform/pcscreen.h"
#include "platform/runerror.h"
#include "platform/terminal.h"

ConfigRecord gConfig{};
size_t gConfigBytesRead = 0;
bool AbortOnConfigProblem = false;

namespace {

constexpr const char* kConfigName = "ORVEL.CFG";  // name used when none exists yet
constexpr uint16_t kFirstWithTextColours = 3106;
constexpr const char* kDefaultAddress = "2:280/1";

constexpr const char* kNotFound = "\xFE ORVEL.CFG not found !";
constexpr const char* kAborted = "\xFE Program aborted";
constexpr const char* kWrongVersion = "\xFE Wrong version nr of ORVEL.CFG";
constexpr const char* kRunSetup = "\xFE Run ORVELCFG.EXE to correct this";
constexpr const char* kEmpty = "\xFE ORVEL.CFG is empty (0 bytes)";
constexpr const char* kUpdated = "Configuration updated to new level";
constexpr const char* kNewerLines[4] = {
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

// True when the sysop answers Y to the newer-version warning.
bool AskContinueWithNewer() {
  ClearLocalScreen();
  DrawBox(23, 6, 48, 6, kWarningBox);
  for (int i = 0; i < 4; ++i) PutText(25, 7 + i, kNewerLines[i], kWarningText);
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
  ClearLocalScreen();
  DrawBox(23, 6, 48, 6, kWarningBox);
  for (int i = 0; i < 4; ++i) {
    PutText(25, 7 + i, lines[i].substr(0, 44), kWarningText);
    if (!lines[i].empty()) StderrLine(lines[i]);
  }
  TermPaint(true);
  int key = ConfigAskKey();
  return key == 'Y' || key == 'y';
}

// Gives the fields that records before 3106 lack their defaults.
void UpgradeOldRecord() {
  gConfig.SetVersion(ConfigVersion);
  gConfig.TextForeground = 15;
  gConfig.TextBackground = 0;
  gConfig.BbsName.set("");
  gConfig.Switch6 = 0;
  gConfig.SetPageDuration(10);
  gConfig.ReservedText.set("");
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

void SetDefaults() {
  std::memset(&gConfig, 0, sizeof gConfig);
  gConfig.SetVersion(ConfigVersion);
  gConfig.OutputFile[0].set("/bbs/txtfiles/orvel");
  gConfig.DropFileType = 1;
  // Receive commands run through the shell; the upload function provides
  // these wrappers around lrzsz.
  gConfig.ProtocolCommand[0].set("orvel-rx %P %B %U");
  gConfig.ProtocolCommand[1].set("orvel-rb %P %B %U");
  gConfig.ProtocolCommand[2].set("orvel-rz %P %B %U");
  gConfig.ProtocolName[0].set("XMODEM");
  gConfig.ProtocolName[1].set("YMODEM");
  gConfig.ProtocolName[2].set("ZMODEM");
  for (int i = 3; i < 10; ++i) gConfig.ProtocolName[i].set("<FREE>");
  gConfig.ProtocolKey[0].set("X");
  gConfig.ProtocolKey[1].set("Y");
  gConfig.ProtocolKey[2].set("Z");
  gConfig.QuitKey.set("Q");
  gConfig.PageKey.set("Y");
  gConfig.WriteKey.set("W");
  gConfig.ReadKey.set("R");
  gConfig.UploadKey.set("U");
  gConfig.InfoKey.set("P");
  gConfig.LogoffKey.set("G");
  gConfig.HelpKey.set("?");
  gConfig.SysopMessageKey.set("S");
  gConfig.LogFile.set("ORVEL.LOG");
  gConfig.PageStartHour = 0;
  gConfig.PageStartMinute = 0;
  gConfig.PageEndHour = 23;
  gConfig.PageEndMinute = 59;
  gConfig.MsgBasePath.set("/ra/msgbase/");
  gConfig.MsgBaseType = 1;
  gConfig.MsgBaseArea = 1;
  gConfig.FromAddress.set(kDefaultAddress);
  gConfig.ToAddress.set(kDefaultAddress);
  gConfig.TextForeground = 15;
  gConfig.TextBackground = 0;
  gConfig.SetPageDuration(10);
}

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
  } else if (!AskContinueWithNewer()) {
    ExitProgram(0);
  }
  SaveConfig();
}

void SaveConfig() {
  gConfig.SetVersion(ConfigVersion);
  DosWriteFileAtomic(ConfigPath(),
                     std::string(reinterpret_cast<const char*>(&gConfig), sizeof gConfig));
}

namespace {
std::string gConfigDirectory;  // test seam; "" is the program's directory
}  // namespace

void ConfigSetDirectory(const std::string& dir) { gConfigDirectory = dir; }

std::string ConfigPath() {
  std::string dir = gConfigDirectory.empty() ? ProgramDirectory() : gConfigDirectory;
  return DosCreateName(dir + kConfigName);
}

bool DirectoryExists(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '/') p.pop_back();
  std::string resolved = p.empty() ? p : DosResolve(p);
  struct stat st;
  return stat((resolved + "/.").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string ProgramDirectory() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string p(buf, static_cast<size_t>(n));
  // Characters go from the end, at least one, until a "/" ends it.
  do {
    p.pop_back();
  } while (!p.empty() && p.back() != '/');
  return p;
}
