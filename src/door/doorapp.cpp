// The door application's shared state, and the ENTER prompt its screens end with.
#include "door/doorapp.h"

#include "doorkit/console.h"

std::string gMessageLines[kMessageLines];
std::string gProgramTag;
std::string gOriginAddressText;
std::string gAddressPairText;

void WriteEnterPrompt() {
  SetColor(3, 0);
  WriteStr("Press [");
  SetColor(14, 0);
  WriteStr("ENTER");
  SetColor(3, 0);
  WriteStr("] to continue");
}
