// The caller's end of a TCP connection to the telnet front end, and the
// front end itself started for one test.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "support/ptyprocess.h"

struct SockPeer {
  int fd = -1;
  std::string in;          // every byte received so far
  bool closed = false;     // the other side closed the connection
  SockPeer() = default;
  SockPeer(const SockPeer&) = delete;
  SockPeer& operator=(const SockPeer&) = delete;
  ~SockPeer();
};

bool SockConnect(SockPeer& s, int port);                 // 127.0.0.1:port
bool SockSend(SockPeer& s, std::string_view bytes);
// One byte per write, `gapMs` apart: a peer that splits everything, telnet
// commands and UTF-8 characters included.
bool SockSendByteByByte(SockPeer& s, std::string_view bytes, int gapMs = 2);
// Reads until `pattern` occurs at or after `from`, the peer closes, or the timeout.
bool SockReadUntil(SockPeer& s, std::string_view pattern, int timeoutMs, size_t from = 0);
// Reads until the peer closes the connection; true when it did in time.
bool SockWaitClosed(SockPeer& s, int timeoutMs);
void SockClose(SockPeer& s);

// Starts build/orvel-telnetd with `args` (before PORT BASEDIR DOOR), port 0,
// and returns the port it printed (0 on failure).
int StartTelnetd(PtyProcess& p, const std::vector<std::string>& args, const std::string& baseDir,
                 const std::string& door);

// The telnet protocol bytes removed from a received stream: IAC IAC becomes
// 0xFF, option commands and subnegotiations go.
std::string StripTelnet(std::string_view s);
