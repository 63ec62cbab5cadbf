// ShowFile on the local screen: any .ANS file, with the control codes and
// the codes whose letter is the next byte. The bytes that wait (Ctrl-A for
// ENTER, Ctrl-W for a second, BEL for its beep) are turned into another
// control byte so that a run never waits.
#include "doorkit/showfile.h"
#include "fuzzsupport.h"
#include "kitstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = fuzz::Scratch();
  std::string file(reinterpret_cast<const char*>(data), size);
  for (char& c : file)
    if (c == '\x01' || c == '\x17' || c == '\a') c = '\x02';
  fuzz::ResetKit();
  gDrop.UserFullName = "Night Owl";
  gDrop.UserFirstName = "Night";
  gDrop.UserLocation = "Springfield";
  gDrop.DropSecurity = 10;
  gDoor.Ansi = size & 1;
  fuzz::WriteFile(dir + (gDoor.Ansi ? "/SCREEN.ANS" : "/SCREEN.ASC"), file);
  uint8_t key = 0;
  ShowFile(dir + "/screen.txt", MakeKeySet("Q"), key);
  return 0;
}
