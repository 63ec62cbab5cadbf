// The call record: what the drop file says (DropInfo) and the door kit's
// working state (DoorState), one global instance each.
#pragma once
#include <cstdint>
#include <string>

struct DropInfo {
  std::string UserFullName;
  std::string UserFirstName;
  std::string UserLastName;
  std::string SysopFullName;
  std::string SysopFirstName;
  std::string SysopLastName;
  uint8_t ComPort = 0;
  std::string SystemName;
  std::string UserLocation;
  uint32_t DropBaud = 0;        // 32 bits so 57600 and 115200 stay what they are
  int16_t DropSecurity = 0;
  int16_t MinutesLeft = 0;
  uint8_t Graphics = 0;
  bool ChatRequested = false;
  // How the drop file says the caller is linked, for the link choice.
  uint8_t CommKind = 0;         // kComm* below
  int CommHandle = -1;          // the descriptor a socket kind names
  bool Utf8 = false;            // the caller's terminal takes UTF-8 (BBSDEV.DRP)
  int ScreenColumns = 0;        // the caller's screen, when the drop file says
  int ScreenRows = 0;
};

// CommKind: a COM port and a speed (DORINFO1.DEF, DOOR.SYS: remote when the
// speed is not 0), or what the newer files and DOOR.SYS's COM0: forms name.
constexpr uint8_t kCommPort = 0, kCommLocal = 1, kCommSerial = 2, kCommStdio = 3, kCommSocket = 4;

struct DoorState {
  bool DoorSysMode = false;
  uint8_t DropFileType = 0;     // the configured type: 3 DOOR32.SYS, 4 BBSDEV.DRP; others as DoorSysMode says
  bool CtrlASeen = false;
  uint16_t ExtKey = 0;
  std::string ChatReason;       // string[255]
  uint8_t StatusPage = 1;
  int16_t Security = 0;
  uint8_t SavedFg = 7, SavedBg = 0;
  std::string StatusTitle;      // string[79]
  std::string StatusNote;       // string[79]
  uint8_t Port = 1;
  uint32_t Baud = 0;
  bool Remote = false;
  uint8_t CurFg = 7, CurBg = 0;
  bool RemoteOnly = false;      // WriteChar to the caller only (the kit itself aims with a Pen)
  std::string SysopName;
  std::string UserName;         // string[35]
  std::string Location;         // string[25]
  int16_t TimeLeft = 0;
  bool Ansi = false;
};

extern DropInfo gDrop;
extern DoorState gDoor;

// Extended key codes left in ExtKey by GetKey.
constexpr uint16_t kExtUp = 330, kExtRight = 331, kExtDown = 332, kExtLeft = 333;
constexpr uint16_t kExtHome = 334, kExtEnd = 335;
