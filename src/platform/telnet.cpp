// Telnet on the caller's socket: negotiation, subnegotiation, IAC doubling,
// and the relay for protocol drivers.
#include "platform/telnet.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/writeall.h"

namespace {

constexpr size_t kSbMax = 64;          // longer subnegotiations are read but not kept
constexpr size_t kRelayChunk = 4096;
constexpr int kFilterDrainMs = 3000;   // the filter gets this long to send what it holds

bool WeOffer(uint8_t opt) { return opt == kTelEcho || opt == kTelSga || opt == kTelBinary; }
bool WeAccept(uint8_t opt) { return opt == kTelSga || opt == kTelBinary || opt == kTelNaws; }

void Say(std::string& out, uint8_t cmd, uint8_t opt) {
  out += static_cast<char>(kTelIac);
  out += static_cast<char>(cmd);
  out += static_cast<char>(opt);
}

// Answers one request; one already in the asked state gets no answer, so the
// two sides never loop.
void Negotiate(TelnetLink& t, uint8_t cmd, uint8_t opt, std::string& reply) {
  // Our own offers are already marked by TelnetOpening, so the caller's DO ECHO after our WILL
  // ECHO changes nothing and gets no answer. A later DONT ECHO clears the mark and is answered
  // once with WONT.
  switch (cmd) {
    case kTelDo:
      if (!WeOffer(opt)) {
        Say(reply, kTelWont, opt);
      } else if (!t.us[opt]) {
        t.us[opt] = true;
        Say(reply, kTelWill, opt);
      }
      break;
    case kTelDont:
      if (t.us[opt]) {
        t.us[opt] = false;
        Say(reply, kTelWont, opt);
      }
      break;
    case kTelWill:
      if (!WeAccept(opt)) {
        Say(reply, kTelDont, opt);
      } else if (!t.him[opt]) {
        t.him[opt] = true;
        Say(reply, kTelDo, opt);
      }
      break;
    case kTelWont:
      if (t.him[opt]) {
        t.him[opt] = false;
        Say(reply, kTelDont, opt);
      }
      break;
  }
}

// A finished subnegotiation: only the window size (NAWS) is used.
void Subnegotiation(TelnetLink& t) {
  const std::string& s = t.sb;
  // The option byte is followed by width and height, two bytes each, high byte first: 0, 132, 0,
  // 50 gives 132 columns and 50 rows. Zero columns leaves the old size standing.
  if (s.size() == 5 && static_cast<uint8_t>(s[0]) == kTelNaws) {
    auto u = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    int cols = u(1) << 8 | u(2), rows = u(3) << 8 | u(4);
    if (cols > 0) {
      t.columns = cols;
      t.rows = rows;
      t.sizeTold = true;
    }
  }
  t.sb.clear();
}

void SbByte(TelnetLink& t, uint8_t b) {
  // A subnegotiation cut off at 64 bytes cannot pass for a window size, which needs exactly 5.
  if (t.sb.size() < kSbMax) t.sb += static_cast<char>(b);
}

}  // namespace

std::string TelnetOpening(TelnetLink& t) {
  std::string out;
  for (uint8_t opt : {kTelEcho, kTelSga, kTelBinary}) {
    // Marked on before the caller agrees; a refusal (DONT here, WONT below) clears the mark again
    // in Negotiate.
    t.us[opt] = true;
    Say(out, kTelWill, opt);
  }
  for (uint8_t opt : {kTelBinary, kTelSga, kTelNaws}) {
    t.him[opt] = true;
    Say(out, kTelDo, opt);
  }
  return out;
}

void TelnetDecode(TelnetLink& t, const uint8_t* in, size_t n, std::string& data, std::string& reply) {
  // All progress is kept in `t`, so a command split between two reads goes on where it stopped.
  // Calls for one connection must therefore use the same `t` and pass the bytes in order.
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    switch (t.state) {
      case 0:
        if (b == kTelIac)
          t.state = 1;
        else
          data += static_cast<char>(b);
        break;
      case 1:
        if (b == kTelIac) {
          data += static_cast<char>(kTelIac);   // a doubled 0xFF is one data byte
          t.state = 0;
        } else if (b >= kTelWill && b <= kTelDont) {
          t.command = b;
          t.state = 2;
        } else if (b == kTelSb) {
          t.sb.clear();
          t.state = 3;
        } else {
          t.state = 0;   // NOP, GA, AYT, a stray SE and the like: dropped
        }
        break;
      case 2:
        Negotiate(t, t.command, b, reply);
        t.state = 0;
        break;
      case 3:
        if (b == kTelIac)
          t.state = 4;
        else
          SbByte(t, b);
        break;
      case 4:
        if (b == kTelIac) {
          // A doubled 0xFF inside a subnegotiation is one byte of it, so a width of 255 still
          // counts as two bytes.
          SbByte(t, b);
          t.state = 3;
        } else if (b == kTelSe) {
          Subnegotiation(t);
          t.state = 0;
        } else {
          // A command inside a subnegotiation ends it (a peer that forgot SE).
          t.sb.clear();
          t.state = 1;
          // The same byte is read again as a command in state 1: after IAC SB 31, the bytes IAC
          // WILL 1 still reach Negotiate. At index 0 the unsigned wrap is undone by the loop's
          // ++i.
          --i;
        }
        break;
    }
  }
}

void TelnetEncode(std::string_view in, std::string& out) {
  for (char c : in) {
    out += c;
    // The bytes 41h FFh 42h go out as 41h FFh FFh 42h.
    if (static_cast<uint8_t>(c) == kTelIac) out += c;
  }
}

namespace {

bool Retry(ssize_t n) { return n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK); }

// The filter process: socket <-> driver until either side ends.
[[noreturn]] void RelayLoop(int sock, int driver, TelnetLink t) {
  uint8_t buf[kRelayChunk];
  for (;;) {
    pollfd p[2] = {{sock, POLLIN, 0}, {driver, POLLIN, 0}};
    int r = poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    // Hang-up and error also lead to a read, which first delivers the bytes still queued and only
    // then reports the end.
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(driver, buf, sizeof buf);
      if (n <= 0 && !Retry(n)) _exit(0);   // the driver ended
      if (n > 0) {
        std::string out;
        TelnetEncode(std::string_view(reinterpret_cast<char*>(buf), static_cast<size_t>(n)), out);
        if (!WriteAllWaiting(sock, out)) _exit(0);
      }
    }
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(sock, buf, sizeof buf);
      if (n <= 0 && !Retry(n)) {
        shutdown(driver, SHUT_RDWR);   // the caller hung up: the driver sees it
        _exit(0);
      }
      if (n > 0) {
        std::string data, reply;
        TelnetDecode(t, buf, static_cast<size_t>(n), data, reply);
        // Answers go straight back to the caller and are never shown to the driver.
        if (!reply.empty() && !WriteAllWaiting(sock, reply)) _exit(0);
        if (!data.empty() && !WriteAllWaiting(driver, data)) _exit(0);
      }
    }
  }
}

}  // namespace

int TelnetFilterStart(int sock, const TelnetLink& t, pid_t* pid) {
  int sv[2];
  // Both ends are close-on-exec, so a driver started by exec needs a duplicate of the returned
  // end, such as dup2 makes.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  pid_t child = fork();
  if (child < 0) {
    close(sv[0]);
    close(sv[1]);
    return -1;
  }
  if (child == 0) {
    // fork copies the parent's signal handling. The defaults let the filter simply die on these
    // two, and ignoring SIGPIPE turns a write to a closed peer into an error the relay loop
    // handles.
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);
    // With its own copy of the driver's end open, the filter would never see end of file when the
    // driver is gone.
    close(sv[1]);
    RelayLoop(sock, sv[0], t);
  }
  close(sv[0]);
  *pid = child;
  return sv[1];
}

void TelnetFilterStop(int driverEnd, pid_t pid) {
  // Must come before the wait: closing the last copy gives the filter its end of file, after the
  // bytes still queued in the pair.
  if (driverEnd >= 0) close(driverEnd);
  if (pid <= 0) return;
  int64_t end = MonotonicMs() + kFilterDrainMs;
  for (;;) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // An error other than EINTR means there is no such child left to wait for.
    if (r == pid || (r < 0 && errno != EINTR)) return;
    if (MonotonicMs() >= end) {
      // A filter stuck on a caller who reads nothing would hold the door up. The blocking waitpid
      // after the kill leaves no zombie.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    SleepMs(5);
  }
}
