// The drop files the front end writes for each caller: the 52-line DOOR.SYS
// that BBS packages of today write, DOOR32.SYS for socket mode, BBSDEV.DRP.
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

// DOOR32.SYS: comm type 2 (telnet) and the socket's descriptor, or 0 (local).
std::string Door32Text(const DoorSysCaller& c, int node, int socketFd);
// BBSDEV.DRP 1.0: comm "socket" with the descriptor, or "stdio" when
// socketFd is -1; the charset as given; logoff time = now + minutes.
std::string BbsDevText(const DoorSysCaller& c, int node, int socketFd, const std::string& charset);
bool WriteDropText(const std::string& path, const std::string& text);
