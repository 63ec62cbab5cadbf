// The door's own telnet server side, for a caller's TCP socket the BBS hands
// over with the telnet protocol still on it: the opening offers, answers to
// option requests, subnegotiations (the window size), IAC doubling, and the
// filter process that does the same for a protocol driver on the socket.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint8_t kTelIac = 255, kTelDont = 254, kTelDo = 253, kTelWont = 252, kTelWill = 251;
constexpr uint8_t kTelSb = 250, kTelSe = 240;
constexpr uint8_t kTelBinary = 0, kTelEcho = 1, kTelSga = 3, kTelNaws = 31;

struct TelnetLink {
  int state = 0;            // 0 data, 1 after IAC, 2 option byte, 3 in SB, 4 IAC in SB
  uint8_t command = 0;      // WILL/WONT/DO/DONT waiting for its option byte
  bool us[256] = {};        // options on (or offered) on our side
  bool him[256] = {};       // options on (or asked for) on the caller's side
  std::string sb;           // the subnegotiation being read (bounded)
  int columns = 0, rows = 0;  // the caller's window size, once told
  bool sizeTold = false;    // set when a window size arrived; the reader clears it
};

// What the door says first: WILL ECHO, WILL SGA, WILL BINARY, DO BINARY,
// DO SGA, DO NAWS.
std::string TelnetOpening(TelnetLink& t);
// Caller bytes in: data to `data`, answers to option requests to `reply`.
void TelnetDecode(TelnetLink& t, const uint8_t* in, size_t n, std::string& data, std::string& reply);
// Door bytes out with 0xFF doubled.
void TelnetEncode(std::string_view in, std::string& out);

// A protocol driver speaks raw bytes: it gets one end of a socket pair whose
// other end a filter process relays to and from the telnet socket, decoding
// and escaping as the door does. Returns the driver's end (-1 on failure).
int TelnetFilterStart(int sock, const TelnetLink& t, pid_t* pid);
// After the driver ended: closes the driver's end, lets the filter send what
// it still holds, and reaps it.
void TelnetFilterStop(int driverEnd, pid_t pid);
