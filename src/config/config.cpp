// ORVEL.CFG: the record's defaults, where the file is, and saving it whole.
#include "config/config.h"

#include "platform/dosfile.h"
#include "platform/paths.h"

// Keeps the shared configuration record in memory and writes it out as one raw image. The defaults
// fill only this global, so nothing reaches the disk until a save, which looks up the path afresh
// each time.
ConfigRecord gConfig{};

namespace {

constexpr const char* kConfigName = "ORVEL.CFG";  // name used when none exists yet
constexpr const char* kDefaultAddress = "2:280/1";

}  // namespace

void SetDefaults() {
  // Everything not set below stays zero: empty strings, all switches off, and no leftovers from an
  // earlier load.
  std::memset(&gConfig, 0, sizeof gConfig);
  // Stored low byte first: 3110 is 0C26h, so the file begins 26h 0Ch.
  gConfig.SetVersion(ConfigVersion);
  gConfig.OutputFile[0].Set("/bbs/txtfiles/orvel");
  gConfig.DropFileType = 1;
  // Receive commands run through the shell; the upload function provides
  // these wrappers around lrzsz.
  gConfig.ProtocolCommand[0].Set("orvel-rx %P %B %U");
  gConfig.ProtocolCommand[1].Set("orvel-rb %P %B %U");
  gConfig.ProtocolCommand[2].Set("orvel-rz %P %B %U");
  gConfig.ProtocolName[0].Set("XMODEM");
  gConfig.ProtocolName[1].Set("YMODEM");
  gConfig.ProtocolName[2].Set("ZMODEM");
  // Slots 3 to 9 get only a name; their command and key stay empty.
  for (int i = 3; i < 10; ++i) gConfig.ProtocolName[i].Set("<FREE>");
  gConfig.ProtocolKey[0].Set("X");
  gConfig.ProtocolKey[1].Set("Y");
  gConfig.ProtocolKey[2].Set("Z");
  gConfig.QuitKey.Set("Q");
  gConfig.PageKey.Set("Y");
  gConfig.WriteKey.Set("W");
  gConfig.ReadKey.Set("R");
  gConfig.UploadKey.Set("U");
  gConfig.InfoKey.Set("P");
  gConfig.LogoffKey.Set("G");
  gConfig.HelpKey.Set("?");
  gConfig.SysopMessageKey.Set("S");
  gConfig.LogFile.Set("ORVEL.LOG");
  gConfig.PageStartHour = 0;
  gConfig.PageStartMinute = 0;
  gConfig.PageEndHour = 23;
  gConfig.PageEndMinute = 59;
  gConfig.MsgBasePath.Set("/ra/msgbase/");
  gConfig.MsgBaseType = 1;
  gConfig.MsgBaseArea = 1;
  gConfig.FromAddress.Set(kDefaultAddress);
  gConfig.ToAddress.Set(kDefaultAddress);
  gConfig.TextForeground = 15;
  gConfig.TextBackground = 0;
  gConfig.SetPageDuration(10);
}

void SaveConfig() {
  gConfig.SetVersion(ConfigVersion);
  // The packed struct has no padding and its words are split into bytes, so this image is exactly
  // the 2593-byte file layout.
  DosWriteFileAtomic(ConfigPath(),
                     std::string(reinterpret_cast<const char*>(&gConfig), sizeof gConfig));
}

namespace {
std::string gConfigDirectory;  // test seam; "" is the program's directory
}  // namespace

void ConfigSetDirectory(const std::string& dir) { gConfigDirectory = dir; }

std::string ConfigPath() {
  std::string dir = gConfigDirectory.empty() ? ProgramDirectory() : gConfigDirectory;
  // Plain concatenation, so the directory must already end in a slash.
  return DosCreateName(dir + kConfigName);
}
