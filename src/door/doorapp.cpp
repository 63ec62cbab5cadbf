// The door application's shared state.
#include "door/doorapp.h"

std::string gMessageLines[kMessageLines];
std::string gProgramTag;
std::string gOriginAddressText;
std::string gAddressPairText;
