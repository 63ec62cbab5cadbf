// Loading ORVEL.CFG, and the values the door derives from it. The version
// word is kept at the current version or above (an older one shows the
// update notice, which waits); a newer one is answered Y. Whatever is loaded
// must save and load back unchanged.
#include <cstring>

#include "config/config.h"
#include "config/configload.h"
#include "door/upload.h"
#include "fuzzsupport.h"
#include "sysopmail/posting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    std::string d = fuzz::Scratch() + "/cfg/";
    ::mkdir(d.c_str(), 0755);
    ConfigSetDirectory(d);
    ConfigAskKey = [] { return static_cast<int>('Y'); };
    AbortOnConfigProblem = false;
    return d;
  }();
  if (size < 2) return 0;
  std::string file(reinterpret_cast<const char*>(data), size);
  uint16_t version = static_cast<uint16_t>(static_cast<uint8_t>(file[0]) | static_cast<uint8_t>(file[1]) << 8);
  if (version < ConfigVersion) {
    file[0] = static_cast<char>(ConfigVersion & 0xFF);
    file[1] = static_cast<char>(ConfigVersion >> 8);
  }
  fuzz::WriteFile(dir + "orvel.cfg", file);
  LoadConfig();
  for (const auto& p : gConfig.ProtocolCommand) (void)ExpandCommand(p.Text());
  (void)AreaIdentifier(gConfig.MsgBaseType, gConfig.MsgBaseArea, gConfig.MsgBasePath.Text());
  for (const auto& o : gConfig.OutputFile) (void)o.Text();
  (void)gConfig.LogFile.Text();
  (void)gConfig.OriginLine.Text();
  (void)gConfig.BbsName.Text();
  ConfigRecord loaded = gConfig;
  loaded.SetVersion(ConfigVersion);
  SaveConfig();
  LoadConfig();
  if (std::memcmp(&loaded, &gConfig, sizeof loaded) != 0) fuzz::Broken("the record did not load back as saved");
  return 0;
}
