// DOOR.SYS of 52 lines for a telnet caller on COM1 at 38400 bps.
#include "doorsys.h"

#include <cstdio>
#include <ctime>

namespace {

std::string Today(const char* fmt) {
  time_t t = time(nullptr);
  tm lt{};
  localtime_r(&t, &lt);
  char buf[32];
  strftime(buf, sizeof buf, fmt, &lt);
  return buf;
}

}  // namespace

std::string DoorSysText(const DoorSysCaller& c, int node) {
  const std::string date = Today("%m/%d/%y");
  const std::string lines[52] = {
      "COM1:",                              // 1 port (COM0: is local)
      "38400",                              // 2 speed
      "8",                                  // 3 data bits
      std::to_string(node),                 // 4 node
      "38400",                              // 5 locked DTE rate
      "Y",                                  // 6 screen display
      "N",                                  // 7 printer
      "Y",                                  // 8 page bell
      "Y",                                  // 9 caller alarm
      c.name,                               // 10 caller's full name
      c.location,                           // 11 calling from
      "000-000-0000",                       // 12 home phone
      "000-000-0000",                       // 13 data phone
      "",                                   // 14 password (never handed to doors here)
      "10",                                 // 15 security level
      "1",                                  // 16 times on
      date,                                 // 17 last date called
      std::to_string(c.minutes * 60),       // 18 seconds remaining
      std::to_string(c.minutes),            // 19 minutes remaining
      c.graphics,                           // 20 graphics mode
      "25",                                 // 21 page length
      "N",                                  // 22 expert mode
      "ABCDEFG",                            // 23 conferences
      "A",                                  // 24 conference exited from
      "12/31/99",                           // 25 expiration date
      "1",                                  // 26 user record number
      "Z",                                  // 27 default protocol
      "0",                                  // 28 uploads
      "0",                                  // 29 downloads
      "0",                                  // 30 daily download K
      "9999",                               // 31 daily download limit K
      "01/01/70",                           // 32 birthdate
      "/bbs/main/",                         // 33 main directory
      "/bbs/gen/",                          // 34 gen directory
      c.sysop,                              // 35 sysop's name
      c.name,                               // 36 alias
      "00:00",                              // 37 event time
      "Y",                                  // 38 error-correcting connection
      "N",                                  // 39 ANSI in NG mode
      "Y",                                  // 40 record locking
      "7",                                  // 41 default colour
      "0",                                  // 42 time credits
      date,                                 // 43 last new-files scan
      Today("%H:%M"),                       // 44 time of this call
      "00:00",                              // 45 time of last call
      "9999",                               // 46 daily files
      "0",                                  // 47 files today
      "0",                                  // 48 K uploaded
      "0",                                  // 49 K downloaded
      "",                                   // 50 comment
      "0",                                  // 51 doors opened
      "0",                                  // 52 messages left
  };
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

bool WriteDropText(const std::string& path, const std::string& s) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteDoorSys(const std::string& path, const DoorSysCaller& c, int node) {
  return WriteDropText(path, DoorSysText(c, node));
}

std::string Door32Text(const DoorSysCaller& c, int node, int socketFd) {
  const std::string lines[11] = {
      socketFd >= 0 ? "2" : "0",                 // 1 comm type: 2 telnet, 0 local
      std::to_string(socketFd >= 0 ? socketFd : 0),  // 2 the socket's descriptor
      "38400",                                   // 3 baud
      "orvel-telnetd 1.0",                       // 4 BBS software
      "1",                                       // 5 user record
      c.name,                                    // 6 real name
      c.name,                                    // 7 alias
      "10",                                      // 8 security level
      std::to_string(c.minutes),                 // 9 minutes left
      c.graphics == "GR" ? "1" : "0",            // 10 emulation: 1 ANSI, 0 ASCII
      std::to_string(node),                      // 11 node
  };
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

std::string BbsDevText(const DoorSysCaller& c, int node, int socketFd, const std::string& charset) {
  time_t logoff = time(nullptr) + static_cast<time_t>(c.minutes) * 60;
  tm ut{};
  gmtime_r(&logoff, &ut);
  char when[32];
  strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &ut);
  const std::string lines[19] = {
      "1.0",                                        // 1 version
      socketFd >= 0 ? "socket" : "stdio",           // 2 comm type
      socketFd >= 0 ? std::to_string(socketFd) : "",  // 3 comm parameter
      c.name,                                       // 4 alias
      "1",                                          // 5 user key
      "80",                                         // 6 width
      "25",                                         // 7 height
      c.graphics == "GR" ? "Y" : "N",               // 8 ANSI
      "N",                                          // 9 RIP
      "0",                                          // 10 CTerm version
      when,                                         // 11 logoff time
      charset,                                      // 12 charset
      "en",                                         // 13 language
      "orvel-telnetd 1.0",                          // 14 BBS software
      "Telnet Front End",                           // 15 BBS name
      c.sysop,                                      // 16 sysop
      "10",                                         // 17 access level
      std::to_string(node),                         // 18 node
      "N",                                          // 19 operator display
  };
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}
