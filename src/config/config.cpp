// ORVEL.CFG: the record's defaults, where the file is, and saving it whole.
#include "config/config.h"

#include "platform/dosfile.h"
#include "platform/paths.h"

ConfigRecord gConfig{};

namespace {

constexpr const char* kConfigName = "ORVEL.CFG";  // name used when none exists yet
constexpr const char* kDefaultAddress = "2:280/1";

}  // namespace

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
