// The drop-file readers. The first byte picks the configured drop-file type
// (every type the door knows, and a few it does not); the rest is the file,
// put under every drop-file name a reader may open, so a reader for a new
// type is fuzzed as soon as the door dispatches to it.
#include "config/config.h"
#include "doorkit/dropfiles.h"
#include "fuzzsupport.h"
#include "kitstate.h"

namespace {

const char* const kDropFileNames[] = {"DORINFO1.DEF", "DOOR.SYS", "DOOR32.SYS", "BBSDEV.DRP"};
constexpr uint8_t kTypesTried = 8;  // 1 DORINFO1.DEF, 2 DOOR.SYS, later ones, and unknown values

// Sets the door's own copy of the type where the door keeps one.
template <typename Door>
void SetDoorType(Door& door, uint8_t type) {
  if constexpr (requires { door.DropFileType; }) door.DropFileType = type;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    std::string d = fuzz::Scratch() + "/drop";
    ::mkdir(d.c_str(), 0755);
    if (::chdir(d.c_str()) != 0) std::abort();
    ::unsetenv("BBSDEV_DRP");
    return d;
  }();
  if (size == 0) return 0;
  uint8_t type = data[0] % kTypesTried;
  std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const char* name : kDropFileNames) fuzz::WriteFile(dir + "/" + name, file);
  fuzz::ResetKit();
  gConfig.DropFileType = type;
  SetDoorType(gDoor, type);
  gDoor.DoorSysMode = type == 2;
  ReadDropFile();
  return 0;
}
