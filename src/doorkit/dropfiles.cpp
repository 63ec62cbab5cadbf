// The drop-file readers: DORINFO1.DEF and DOOR.SYS, as BBS packages write
// them (LF, CR LF or CR line ends, any file-name case, DORINFO<x>.DEF, the
// COM0: forms of DOOR.SYS's first line), and the choice among all four.
#include "doorkit/dropfiles.h"

#include <cstdint>

#include "doorkit/bbsdev.h"
#include "doorkit/callrecord.h"
#include "doorkit/door32sys.h"
#include "doorkit/droplines.h"
#include "platform/dosfile.h"
#include "platform/text.h"

namespace {
constexpr const char* kDorinfoName = "dorinfo1.def";
constexpr const char* kNoLastName = "NLN";   // what some packages write for a single-word name
constexpr const char* kDoorSysName = "door.sys";
constexpr const char* kDorinfoMissing = "\xFE DORINFO1.DEF not Found";
constexpr const char* kDoorSysMissing = "\xFE DOOR.SYS not Found";
constexpr int kDorinfoLines = 12;
constexpr int kDoorSysLines = 49;

// DORINFO<x>.DEF with one character x: a digit, a hex digit or a letter.
bool IsDorinfoName(const std::string& name) {
  std::string u = UpperCase(name);
  if (u.size() != 12 || u.compare(0, 7, "DORINFO") != 0 || u.compare(8, 4, ".DEF") != 0) return false;
  char x = u[7];
  return (x >= '0' && x <= '9') || (x >= 'A' && x <= 'Z');
}

// DORINFO1.DEF, else the one DORINFO<x>.DEF of the directory (as kits write
// it with the node number); with none or several, DORINFO1.DEF (missing).
std::string DorinfoName() {
  if (DosIsFile(kDorinfoName)) return kDorinfoName;
  std::string found;
  int count = 0;
  for (const std::string& name : DosListDirectory(".")) {
    if (IsDorinfoName(name) && DosIsFile(name)) {
      found = name;
      ++count;
    }
  }
  return count == 1 ? found : kDorinfoName;
}

// "First Last", or the first name alone when there is no last name.
std::string JoinNames(const std::string& first, const std::string& last) {
  if (!first.empty() && last.empty()) return first;
  return first + " " + last;
}

// A last name line: "NLN" stands for none.
std::string LastNameLine(const std::string& line) {
  return UpperCase(line) == kNoLastName ? std::string() : line;
}

// DOOR.SYS line 1. "COM1:" loses its first three and its last character;
// "COM1" (no colon) is the port number after COM; "COM0:STDIO",
// "COM0:SOCKET<n>" and "COM0:HANDLE<n>" name the link.
void DoorSysPort(const std::string& line) {
  gDrop.CommKind = kCommPort;
  gDrop.CommHandle = -1;
  std::string u = UpperCase(line);
  size_t colon = u.find(':');
  if (u.compare(0, 3, "COM") == 0 && colon != std::string::npos && colon + 1 < u.size()) {
    std::string tail = u.substr(colon + 1);
    gDrop.ComPort = static_cast<uint8_t>(DropNumber(u.substr(3, colon - 3)));
    if (tail == "STDIO") {
      gDrop.CommKind = kCommStdio;
      return;
    }
    for (const char* form : {"SOCKET", "HANDLE"}) {
      if (tail.compare(0, 6, form) == 0) {
        gDrop.CommKind = kCommSocket;
        gDrop.CommHandle = DropHandle(tail.substr(6));
        return;
      }
    }
  }
  if (u.compare(0, 3, "COM") == 0 && colon == std::string::npos && u.size() > 3) {
    gDrop.ComPort = static_cast<uint8_t>(DropNumber(u.substr(3)));
    return;
  }
  gDrop.ComPort = line.size() < 4 ? 0 : static_cast<uint8_t>(DropNumber(line.substr(3, line.size() - 4)));
}

}  // namespace

std::string ProperName(std::string_view s) {
  if (s.empty()) return {};
  return std::string(1, s[0]) + LowerCase(s.substr(1));
}

std::string CapitalizeWords(std::string_view s) {
  std::string r(s);
  // The first character, and every character right after a blank: a name
  // with an empty first part (" chief") still comes out as " Chief".
  for (size_t i = 0; i < r.size(); ++i)
    if (i == 0 || r[i - 1] == ' ') r[i] = static_cast<char>(UpperChar(static_cast<uint8_t>(r[i])));
  return r;
}

void ReadDropFile() {
  gDrop.CommKind = kCommPort;
  gDrop.CommHandle = -1;
  if (gDoor.DropFileType == 3)
    ReadDoor32Sys();
  else if (gDoor.DropFileType == 4)
    ReadBbsDev();
  else if (gDoor.DoorSysMode)
    ReadDoorSys();
  else
    ReadDorinfo();
}

void ReadDorinfo() {
  std::string l[kDorinfoLines];
  std::string name = DropFileToRead(DorinfoName(), IsDorinfoName);
  LoadDropLines(name, kDorinfoMissing, l, kDorinfoLines);
  gDrop.SystemName = l[0];
  gDrop.SysopFirstName = ProperName(l[1]);
  gDrop.SysopLastName = ProperName(LastNameLine(l[2]));
  gDrop.SysopFullName = CapitalizeWords(JoinNames(gDrop.SysopFirstName, gDrop.SysopLastName));
  gDrop.ComPort = l[3].empty() ? 0 : static_cast<uint8_t>(DropNumber(l[3].substr(l[3].size() - 1)));
  gDrop.DropBaud = BaudFrom(DropNumber(l[4].substr(0, l[4].find(' '))));
  gDrop.ChatRequested = DropNumber(l[5]) != 0;
  gDrop.UserFirstName = ProperName(l[6]);
  gDrop.UserLastName = ProperName(LastNameLine(l[7]));
  gDrop.UserFullName = JoinNames(gDrop.UserFirstName, gDrop.UserLastName);
  gDrop.UserLocation = l[8];
  gDrop.Graphics = static_cast<uint8_t>(DropNumber(l[9]) & 0xFF);
  gDrop.DropSecurity = Clamp16(DropNumber(l[10]));
  gDrop.MinutesLeft = Clamp16(DropNumber(l[11]));
}

void ReadDoorSys() {
  std::string l[kDoorSysLines];
  auto fits = [](const std::string& n) { return UpperCase(n) == "DOOR.SYS"; };
  LoadDropLines(DropFileToRead(kDoorSysName, fits), kDoorSysMissing, l, kDoorSysLines);
  DoorSysPort(l[0]);
  gDrop.DropBaud = BaudFrom(DropNumber(l[1]));
  gDrop.UserFullName = l[9];
  gDrop.UserLocation = l[10];
  gDrop.DropSecurity = Clamp16(DropNumber(l[14]));
  gDrop.MinutesLeft = Clamp16(DropNumber(l[18]));
  gDrop.Graphics = l[19] == "GR" ? 1 : 0;
  gDrop.SysopFullName = l[34];
  ClearDorinfoOnlyFields();
}
