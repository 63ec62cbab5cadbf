// The DOOR.SYS the front end writes for each caller: the 52 lines that BBS
// packages of today write.
#pragma once
#include <string>

struct DoorSysCaller {
  std::string name = "Guest Caller";
  std::string location = "Localhost";
  std::string sysop = "Sysop";
  std::string graphics = "GR";
  int minutes = 60;
};

std::string DoorSysText(const DoorSysCaller& c, int node);
bool WriteDoorSys(const std::string& path, const DoorSysCaller& c, int node);
