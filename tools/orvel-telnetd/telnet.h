// The telnet side of the front end: option negotiation and the filters that
// take telnet out of the caller's stream and put IAC doubling into ours.
#pragma once
#include <cstdint>
#include <string>

constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr uint8_t kSb = 250, kSe = 240;
constexpr uint8_t kOptBinary = 0, kOptEcho = 1, kOptSga = 3;

struct TelnetState {
  int state = 0;          // 0 data, 1 after IAC, 2 option byte, 3 in SB, 4 IAC in SB
  uint8_t command = 0;    // WILL/WONT/DO/DONT waiting for its option byte
  bool us[256] = {};      // options we have (or offered to have) enabled
  bool him[256] = {};     // options we asked the client to enable
};

// What the server says first: WILL ECHO, WILL SGA, WILL/DO BINARY, DO SGA.
std::string TelnetGreeting(TelnetState& t);
// Caller bytes in; door bytes to `data`, negotiation replies to `reply`.
void TelnetReceive(TelnetState& t, const uint8_t* in, size_t n, std::string& data, std::string& reply);
// Door bytes out, with IAC doubled.
void TelnetEscape(const uint8_t* in, size_t n, std::string& out);
