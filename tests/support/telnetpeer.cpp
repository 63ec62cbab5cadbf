/*
 * Plays the client of a telnet server on the loopback address. StartTelnetd launches the server on
 * a pty and returns the port it announces, which SockConnect then takes. Received bytes gather in
 * the peer's `in` buffer through Pump, which the waiting calls share, so nothing read during one
 * call is lost to the next.
 */
#include "support/telnetpeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits up to `ms` for data and reads it; false when nothing more will come.
bool Pump(SockPeer& s, int ms) {
  if (s.fd < 0 || s.closed) return false;
  pollfd p{s.fd, POLLIN, 0};
  int r = poll(&p, 1, ms);
  // A timeout or an interrupted poll still counts as an open connection; callers watch their own
  // deadline.
  if (r <= 0) return true;
  char buf[8192];
  ssize_t n = read(s.fd, buf, sizeof buf);
  if (n > 0) {
    s.in.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  // Marks the end of input only; the descriptor stays open until SockClose.
  s.closed = true;
  return false;
}

}  // namespace

SockPeer::~SockPeer() { SockClose(*this); }

bool SockConnect(SockPeer& s, int port) {
  s.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // When connecting fails, the socket stays in s and is closed by SockClose or the destructor.
  return connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool SockSend(SockPeer& s, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a connection closed by the other side into an error return; SIGPIPE could
    // end the test process.
    ssize_t n = send(s.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool SockSendByteByByte(SockPeer& s, std::string_view bytes, int gapMs) {
  for (char c : bytes) {
    // Each byte gets its own send call. The pause after it is at most gapMs, since Pump returns as
    // soon as data arrives.
    if (!SockSend(s, std::string_view(&c, 1))) return false;
    // Reading meanwhile keeps the door's output from piling up.
    Pump(s, gapMs);
  }
  return true;
}

bool SockReadUntil(SockPeer& s, std::string_view pattern, int timeoutMs, size_t from) {
  int64_t end = NowMs() + timeoutMs;
  for (;;) {
    // Looks at what is already buffered before reading, so a pattern received during an earlier
    // call is found at once.
    if (s.in.size() >= from && s.in.find(pattern, from) != std::string::npos) return true;
    int64_t left = end - NowMs();
    if (left <= 0) return false;
    if (!Pump(s, static_cast<int>(left))) return s.in.find(pattern, from) != std::string::npos;
  }
}

bool SockWaitClosed(SockPeer& s, int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  while (!s.closed) {
    int64_t left = end - NowMs();
    if (left <= 0) return false;
    Pump(s, static_cast<int>(left));
  }
  return true;
}

void SockClose(SockPeer& s) {
  if (s.fd >= 0) close(s.fd);
  // Makes a second call harmless, which the destructor needs after an explicit close.
  s.fd = -1;
}

int StartTelnetd(PtyProcess& p, const std::vector<std::string>& args, const std::string& baseDir,
                 const std::string& door) {
  std::vector<std::string> argv = {std::string(ORVEL_BUILD_DIR) + "/orvel-telnetd"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"0", baseDir, door});
  PtyOptions o;
  // The server gets no controlling terminal, but its output still goes to the caller pty, where
  // the announcement is read.
  o.control = kCtlNone;
  if (!PtySpawn(p, argv, o)) return 0;
  const std::string tag = "listening on 127.0.0.1:";
  if (!PtyReadUntil(p, "\n", 10000) || p.callerOut.find(tag) == std::string::npos) return 0;
  return std::atoi(p.callerOut.c_str() + p.callerOut.find(tag) + tag.size());
}

// Removes telnet commands and keeps the data: 'a', 255, 251, 1, 'b' becomes "ab". A doubled 255
// stands for one data byte of that value, and commands from 251 up carry an option byte.
std::string StripTelnet(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b != 0xFF) {
      out += s[i];
      continue;
    }
    // A lone 255 at the very end is dropped, as its command byte has not arrived.
    if (i + 1 >= s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[++i]);
    if (c == 0xFF) {
      out += '\xFF';
    } else if (c >= 251) {
      ++i;   // option byte
    } else if (c == 250) {
      while (i + 1 < s.size() && !(static_cast<unsigned char>(s[i]) == 0xFF && static_cast<unsigned char>(s[i + 1]) == 240)) ++i;
      // The scan stops on the 255 of the closing 255, 240 pair. This step moves to the 240 and the
      // for loop moves past it; without a closing pair, the rest of the input is dropped.
      ++i;
    }
  }
  return out;
}
