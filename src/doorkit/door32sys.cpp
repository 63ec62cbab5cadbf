// The DOOR32.SYS reader: 11 lines, the comm type and handle of the link, the
// caller's real name and alias, security, minutes left and emulation.
#include "doorkit/door32sys.h"

#include <string>

#include "doorkit/callrecord.h"
#include "doorkit/droplines.h"
#include "platform/text.h"

namespace {
constexpr const char* kDoor32Name = "door32.sys";
constexpr const char* kDoor32Missing = "\xFE DOOR32.SYS not Found";
constexpr int kDoor32Lines = 11;
constexpr long kCommLocalType = 0, kCommSerialType = 1, kCommTelnetType = 2;
constexpr long kEmulationAnsiFirst = 1, kEmulationAnsiLast = 4;   // ANSI, Avatar, RIP, Max Graphics

bool IsDoor32Name(const std::string& name) { return UpperCase(name) == "DOOR32.SYS"; }
}  // namespace

void ReadDoor32Sys() {
  std::string l[kDoor32Lines];
  LoadDropLines(DropFileToRead(kDoor32Name, IsDoor32Name), kDoor32Missing, l, kDoor32Lines);
  long comm = DropNumber(l[0]);
  gDrop.CommKind = comm == kCommTelnetType ? kCommSocket : comm == kCommSerialType ? kCommSerial : kCommLocal;
  gDrop.CommHandle = DropHandle(l[1]);
  gDrop.ComPort = comm == kCommLocalType ? 0 : 1;
  gDrop.DropBaud = BaudFrom(DropNumber(l[2]));
  // Line 4 names the BBS software; the BBS's own name is the configured one.
  gDrop.UserFullName = l[5].empty() ? l[6] : l[5];
  gDrop.UserLocation.clear();
  gDrop.DropSecurity = Clamp16(DropNumber(l[7]));
  gDrop.MinutesLeft = Clamp16(DropNumber(l[8]));
  long emulation = DropNumber(l[9]);
  gDrop.Graphics = emulation >= kEmulationAnsiFirst && emulation <= kEmulationAnsiLast ? 1 : 0;
  gDrop.SysopFullName.clear();
  ClearDorinfoOnlyFields();
}
