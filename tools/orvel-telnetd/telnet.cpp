// Telnet negotiation and stream filters of the front end.
#include "telnet.h"

namespace {

bool WeOffer(uint8_t opt) { return opt == kOptEcho || opt == kOptSga || opt == kOptBinary; }
// Echo is missing here on purpose of the roles: this side echoes, so a caller's WILL ECHO is
// answered with DONT.
bool WeAccept(uint8_t opt) { return opt == kOptSga || opt == kOptBinary; }

void Send(std::string& out, uint8_t cmd, uint8_t opt) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(cmd);
  out += static_cast<char>(opt);
}

// Answers one option request; an option already in the asked state gets no
// reply, so the two sides never loop.
void Negotiate(TelnetState& t, uint8_t cmd, uint8_t opt, std::string& reply) {
  switch (cmd) {
    case kDo:
      if (!WeOffer(opt)) {
        // A refusal leaves no trace in the state, so a repeated request for the same option is
        // refused again.
        Send(reply, kWont, opt);
      } else if (!t.us[opt]) {
        t.us[opt] = true;
        Send(reply, kWill, opt);
      }
      break;
    case kDont:
      if (t.us[opt]) {
        t.us[opt] = false;
        Send(reply, kWont, opt);
      }
      break;
    case kWill:
      if (!WeAccept(opt)) {
        Send(reply, kDont, opt);
      } else if (!t.him[opt]) {
        t.him[opt] = true;
        Send(reply, kDo, opt);
      }
      break;
    case kWont:
      if (t.him[opt]) {
        t.him[opt] = false;
        Send(reply, kDont, opt);
      }
      break;
  }
}

}  // namespace

// Marks the options as on while asking for them, so the caller's agreeing DO or WILL finds them
// set and draws no reply from Negotiate. A refusal clears the mark and is confirmed once.
std::string TelnetGreeting(TelnetState& t) {
  std::string out;
  for (uint8_t opt : {kOptEcho, kOptSga, kOptBinary}) {
    t.us[opt] = true;
    Send(out, kWill, opt);
  }
  for (uint8_t opt : {kOptSga, kOptBinary}) {
    t.him[opt] = true;
    Send(out, kDo, opt);
  }
  return out;
}

// The state lives in t, so a sequence cut off at the end of one read goes on with the next. 0 is
// plain data, 1 follows an IAC, 2 awaits the option byte, 3 is inside a subnegotiation and 4
// follows an IAC in there.
void TelnetReceive(TelnetState& t, const uint8_t* in, size_t n, std::string& data, std::string& reply) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    switch (t.state) {
      case 0:
        if (b == kIac)
          t.state = 1;
        else
          data += static_cast<char>(b);
        break;
      case 1:
        if (b == kIac) {
          // A doubled IAC stands for one data byte of 255.
          data += static_cast<char>(kIac);
          t.state = 0;
        } else if (b >= kWill && b <= kDont) {
          t.command = b;
          t.state = 2;
        } else if (b == kSb) {
          t.state = 3;
        } else {
          t.state = 0;   // NOP, GA, AYT and the like: dropped
        }
        break;
      case 2:
        Negotiate(t, t.command, b, reply);
        t.state = 0;
        break;
      case 3:
        if (b == kIac) t.state = 4;
        break;
      case 4:
        // Only IAC SE ends the subnegotiation; after any other pair the skipping goes on.
        t.state = b == kSe ? 0 : 3;
        break;
    }
  }
}

// The reverse of the unescaping in TelnetReceive: the bytes 65, 255, 66 go out as 65, 255, 255,
// 66, so the caller does not take door output for a command.
void TelnetEscape(const uint8_t* in, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    out += static_cast<char>(in[i]);
    if (in[i] == kIac) out += static_cast<char>(kIac);
  }
}
