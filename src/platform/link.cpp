// The caller link on standard input and output: buffered transmit, ordered
// receive through the input filter, carrier watch and hang-up.
#include "platform/link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/charset.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/linkfd.h"
#include "platform/rawmode.h"
#include "platform/telnet.h"

volatile int gLinkHangupSignal = 0;

namespace {

constexpr size_t kSendChunk = 8192;   // flush once this much waits (fewer, not huge, writes: a pty reader keeps pace)
constexpr size_t kReadChunk = 1024;
// Received bytes held at most: about what a 16550 FIFO and a FOSSIL buffer
// held. Past it the link is not read, so the kernel's flow control holds the
// sender back and a flood costs no memory.
constexpr size_t kInputCap = 4096;
constexpr size_t kRefillBelow = 1024;   // the link is read again once fewer bytes wait
constexpr int64_t kPeerCheckMs = 20;    // hang-up check interval while bytes wait unread
constexpr unsigned kAsksPerClockRead = 64;
constexpr int kFlushPollMs = 100;     // stall check interval while output is stuck
// A link that takes no byte for this long counts as lost (a half-open TCP
// connection, a client that stopped reading).
constexpr int64_t kStallLimitMs = 60000;
constexpr int kDefaultColumns = 80;

constexpr uint8_t kCR = 13, kLF = 10, kNUL = 0, kBS = 8, kDEL = 0x7F;
constexpr uint8_t kIAC = 0xFF, kWILL = 0xFB, kDONT = 0xFE;
constexpr int kUtf8RestWaitMs = 30;   // how long the rest of a UTF-8 character may lag behind its first byte

// The received bytes: a fixed ring, so a flood costs no allocation at all.
// One read adds at most kReadChunk + 1 bytes (a held 0xFF comes out with the
// byte after it) and reads stop at kInputCap, so it never fills.
struct InputRing {
  static constexpr size_t kSize = 2 * kInputCap;
  uint8_t bytes[kSize];
  size_t head = 0, count = 0;
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  void push_back(uint8_t b) {
    if (count == kSize) return;   // cannot happen (see above); dropping beats overwriting
    bytes[(head + count++) % kSize] = b;
  }
  uint8_t pop_front() {
    uint8_t b = bytes[head];
    head = (head + 1) % kSize;
    --count;
    return b;
  }
  void clear() { head = count = 0; }
};

enum LinkKind { kLinkPipe, kLinkTty, kLinkSerial, kLinkSocket };

struct LinkState {
  bool open = false;
  int inFd = -1, outFd = -1;
  // The door's own non-blocking open of a tty link, written to instead of
  // outFd; -1 for other links, or when the tty cannot be opened again.
  int writeFd = -1;
  LinkKind kind = kLinkPipe;
  bool carrier = true;
  bool dcdUsable = false;       // serial line that reported DCD high at open
  bool ttySaved = false;
  termios savedTty{};
  std::string out;              // transmit buffer
  InputRing in;                 // received, filtered bytes (about kInputCap at most)
  bool dropped = false;         // the door hung up itself (LinkDropDtr)
  int64_t lastPeerCheckMs = 0;
  unsigned unreadAsks = 0;      // asks since the clock was last read for the hang-up check
  bool discarding = false;      // output is dropped: the call ends while the link is stuck
  // Input filter state, kept across reads.
  bool afterCR = false;
  int telnet = 0;               // 0 none, 1 after IAC, 2 after IAC + option verb
  // The door's own telnet on a socket the BBS handed over, and the charset.
  bool telnetLink = false;
  TelnetLink tel;
  Utf8Input utf8;
  bool utf8Out = false;         // the caller's terminal takes UTF-8
  int filterFd = -1;            // a protocol driver's end of the telnet filter
  pid_t filterPid = -1;
  int columns = kDefaultColumns;  // the caller's screen width as the link reports it
  bool sharesStderr = false;    // descriptor 2 was the link at open
};
LinkState gLink;

int gSignalPipe[2] = {-1, -1};
LinkStallHook gStallHook = nullptr;
void (*volatile gHangupAction)() = nullptr;
int64_t gStallLimitMs = kStallLimitMs;

void OnHangupSignal(int sig) {
  gLinkHangupSignal = sig;
  if (void (*action)() = gHangupAction) action();
  if (gSignalPipe[1] >= 0) {
    int saved = errno;
    char b = 1;
    ssize_t r = write(gSignalPipe[1], &b, 1);
    (void)r;
    errno = saved;
  }
}

void MarkLost() {
  gLink.carrier = false;
  gLink.out.clear();
}

void MakeRaw(int fd) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  MakeRawMode(t);
  tcsetattr(fd, TCSANOW, &t);
}

// The tty is closed through every descriptor of the door's on it, or it
// would stay open (a pty's master would see no hang-up).
void CloseOwnWriter() {
  if (gLink.writeFd >= 0) close(gLink.writeFd);
  gLink.writeFd = -1;
}

void RestoreTty() {
  if (gLink.ttySaved && gLink.inFd >= 0) tcsetattr(gLink.inFd, TCSANOW, &gLink.savedTty);
}

// The link's part of every end: its output has been flushed before any hook
// restored anything; then the tty gets its mode back.
void LinkExitHook() {
  RestoreTty();
  gLink.ttySaved = false;
}

// Enter forms and DEL as the door takes them.
void EnterByte(uint8_t b) {
  if (gLink.afterCR) {
    gLink.afterCR = false;
    if (b == kLF || b == kNUL) return;
  }
  if (b == kCR) {
    gLink.in.push_back(kCR);
    gLink.afterCR = true;
  } else if (b == kLF) {
    gLink.in.push_back(kCR);
  } else if (b == kDEL) {
    gLink.in.push_back(kBS);
  } else {
    gLink.in.push_back(b);
  }
}

// Runs one received byte through the filter into the queue.
void FilterByte(uint8_t b) {
  if (gLink.telnetLink) {  // telnet is decoded already
    EnterByte(b);
    return;
  }
  if (gLink.telnet == 2) {  // the option byte of a telnet reply
    gLink.telnet = 0;
    return;
  }
  if (gLink.telnet == 1) {
    gLink.telnet = 0;
    if (b >= kWILL && b <= kDONT) {
      gLink.telnet = 2;
      return;
    }
    // Not an option reply: the 0xFF was a plain byte (the BBS has decoded
    // telnet already, so a doubled 0xFF stays two bytes).
    gLink.in.push_back(kIAC);
    if (b == kIAC) {
      gLink.telnet = 1;  // this one may start a reply of its own
      return;
    }
  } else if (b == kIAC) {
    gLink.telnet = 1;
    return;
  }
  EnterByte(b);
}

// Received bytes, in order: telnet (on a telnet link), UTF-8 characters back
// to CP437, then the filter. A UTF-8 character cut at the end of a read gets
// a moment for its rest; if nothing comes its bytes count as CP437.
void TakeInput(const uint8_t* buf, size_t n) {
  std::string data, reply, text;
  if (gLink.telnetLink) {
    TelnetDecode(gLink.tel, buf, n, data, reply);
    gLink.out.append(reply);
    if (gLink.tel.sizeTold) {
      gLink.tel.sizeTold = false;
      LinkSetColumns(gLink.tel.columns);
    }
  } else {
    data.assign(reinterpret_cast<const char*>(buf), n);
  }
  for (char c : data) Utf8InputByte(gLink.utf8, static_cast<uint8_t>(c), text);
  if (Utf8InputPending(gLink.utf8)) {
    pollfd p{gLink.inFd, POLLIN, 0};
    if (poll(&p, 1, kUtf8RestWaitMs) <= 0) Utf8InputFlush(gLink.utf8, text);
  }
  for (char c : text) FilterByte(static_cast<uint8_t>(c));
}

// Door output into the transmit buffer: UTF-8 for a UTF-8 terminal, 0xFF
// doubled on a telnet link.
void QueueOutput(std::string_view s) {
  if (!gLink.utf8Out && !gLink.telnetLink) {
    gLink.out.append(s);
    return;
  }
  std::string t;
  if (gLink.utf8Out) Cp437ToUtf8(s, t);
  std::string_view v = gLink.utf8Out ? std::string_view(t) : s;
  if (gLink.telnetLink)
    TelnetEncode(v, gLink.out);
  else
    gLink.out.append(v);
}

// A hang-up seen without reading: POLLHUP (pty master or pipe writer gone)
// or POLLRDHUP (socket peer shut down).
bool PeerGone() {
  pollfd p{gLink.inFd, POLLRDHUP, 0};
  int r;
  while ((r = poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  return r > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

// Reads whatever the link has ready, up to the input cap, without blocking;
// notices the end of the link.
void PumpInput() {
  if (!gLink.open || !gLink.carrier) return;
  if (gLink.in.size() >= kRefillBelow) {
    // Enough waits: no read now. A hang-up is still looked for now and then
    // (the door may not take keys for a while), without a call per byte.
    if (++gLink.unreadAsks < kAsksPerClockRead) return;
    gLink.unreadAsks = 0;
    int64_t now = MonotonicMs();
    if (now - gLink.lastPeerCheckMs >= kPeerCheckMs) {
      gLink.lastPeerCheckMs = now;
      if (PeerGone()) MarkLost();
    }
    return;
  }
  while (gLink.in.size() + kReadChunk <= kInputCap) {
    pollfd p{gLink.inFd, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    if (p.revents & POLLNVAL) {
      MarkLost();
      return;
    }
    uint8_t buf[kReadChunk];
    ssize_t n = read(gLink.inFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {  // end of file, EIO after a hang-up, or another failure
      MarkLost();
      return;
    }
    TakeInput(buf, static_cast<size_t>(n));
    if (static_cast<size_t>(n) < sizeof buf) return;
  }
}

bool DcdLow() {
  if (!gLink.dcdUsable) return false;
  int bits = 0;
  if (ioctl(gLink.inFd, TIOCMGET, &bits) != 0) return false;
  return (bits & TIOCM_CAR) == 0;
}

void SetHandler(int sig, void (*fn)(int)) {
  struct sigaction sa{};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked write or poll returns at once
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void LinkCatchSignals() {
  if (gSignalPipe[0] < 0) {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) gSignalPipe[0] = gSignalPipe[1] = -1;
  }
  SetHandler(SIGHUP, OnHangupSignal);
  SetHandler(SIGTERM, OnHangupSignal);
  SetHandler(SIGPIPE, SIG_IGN);
}

int LinkSignalFd() { return gSignalPipe[0]; }

void LinkSetHangupAction(void (*action)()) { gHangupAction = action; }

void LinkDrainSignalFd() {
  if (gSignalPipe[0] < 0) return;
  char buf[64];
  while (read(gSignalPipe[0], buf, sizeof buf) > 0) {
  }
}

void LinkOpen(int inFd, int outFd) {
  if (gLink.open) LinkClose();  // keeps the first saved tty mode right
  gLink = LinkState{};
  gLink.open = true;
  gLink.inFd = inFd;
  gLink.outFd = outFd;
  gLink.sharesStderr = FdsSameFile(2, inFd) || FdsSameFile(2, outFd);
  struct stat st;
  if (fstat(outFd, &st) == 0 && S_ISSOCK(st.st_mode)) {
    gLink.kind = kLinkSocket;
  } else if (isatty(inFd)) {
    gLink.kind = kLinkTty;
    int bits = 0;
    if (ioctl(inFd, TIOCMGET, &bits) == 0) {
      gLink.kind = kLinkSerial;
      gLink.dcdUsable = (bits & TIOCM_CAR) != 0;
    }
    if (tcgetattr(inFd, &gLink.savedTty) == 0) {
      gLink.ttySaved = true;
      MakeRaw(inFd);
    }
    gLink.writeFd = OpenOwnTtyWriter(outFd);
    winsize ws{};
    if (ioctl(inFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) gLink.columns = ws.ws_col;
  }
  LinkCatchSignals();
  static bool hookAdded = false;
  if (!hookAdded) {
    AddExitHook(LinkExitHook, LinkFlush);
    hookAdded = true;
  }
  if (gLinkHangupSignal) gLink.carrier = false;
}

void LinkClose() {
  if (!gLink.open) return;
  LinkFlush();
  CloseOwnWriter();
  RestoreTty();
  gLink.ttySaved = false;
  gLink.open = false;
}

bool LinkIsOpen() { return gLink.open; }
int LinkInputFd() { return !gLink.open ? -1 : gLink.filterFd >= 0 ? gLink.filterFd : gLink.inFd; }
int LinkOutputFd() { return !gLink.open ? -1 : gLink.filterFd >= 0 ? gLink.filterFd : gLink.outFd; }

void LinkOpenTelnet(int fd) {
  LinkOpen(fd, fd);
  gLink.telnetLink = true;
  gLink.out.append(TelnetOpening(gLink.tel));
  LinkFlush();
}

bool LinkIsTelnet() { return gLink.open && gLink.telnetLink; }

void LinkSetUtf8(bool on) {
  gLink.utf8Out = on;
  gLink.utf8.utf8Terminal = on;
}


bool LinkSharesStderr() { return gLink.open && gLink.sharesStderr; }

int LinkColumns() { return gLink.open ? gLink.columns : kDefaultColumns; }

void LinkSetColumns(int columns) {
  if (columns > 0) gLink.columns = columns;
}

bool LinkCarrier() {
  if (!gLink.open) return true;
  if (gLinkHangupSignal) MarkLost();
  if (gLink.carrier && DcdLow()) MarkLost();
  PumpInput();
  return gLink.carrier;
}

bool LinkCarrierAsSeen() { return !gLink.open || (gLink.carrier && !gLinkHangupSignal); }

void LinkSend(uint8_t b) {
  if (!gLink.open || !gLink.carrier || gLink.discarding) return;
  char c = static_cast<char>(b);
  QueueOutput(std::string_view(&c, 1));
  if (gLink.out.size() >= kSendChunk) LinkFlush();
}

void LinkSendStr(std::string_view s) {
  if (!gLink.open || !gLink.carrier || gLink.discarding) return;
  QueueOutput(s);
  if (gLink.out.size() >= kSendChunk) LinkFlush();
}

void LinkFlush() {
  if (!gLink.open) return;
  if (gLinkHangupSignal) MarkLost();
  if (gLink.discarding) gLink.out.clear();
  if (gLink.out.empty()) return;
  // Written without blocking, so a link that takes nothing cannot hold the
  // door (hence no WriteAll: EAGAIN here counts towards the stall limit). A
  // socket is sent to with MSG_DONTWAIT, a tty through the door's own
  // non-blocking open of it; other descriptors are put in non-blocking mode
  // for the flush and back afterwards (the open file is shared with the BBS
  // and with the drivers).
  bool socket = gLink.kind == kLinkSocket;
  bool own = !socket && gLink.writeFd >= 0;
  int fd = own ? gLink.writeFd : gLink.outFd;
  int flags = socket || own ? -1 : fcntl(gLink.outFd, F_GETFL);
  bool madeNonBlocking = flags >= 0 && !(flags & O_NONBLOCK) &&
                         fcntl(gLink.outFd, F_SETFL, flags | O_NONBLOCK) == 0;
  size_t off = 0;
  int64_t stuckSince = -1;
  while (gLink.carrier && off < gLink.out.size() && !gLink.discarding) {
    const char* p = gLink.out.data() + off;
    size_t len = gLink.out.size() - off;
    ssize_t n = socket ? send(gLink.outFd, p, len, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd, p, len);
    if (n < 0 && errno == ENOTSOCK) {   // not a socket after all: plain writes from now on
      socket = false;
      gLink.kind = kLinkPipe;
      continue;
    }
    if (n > 0) {
      off += static_cast<size_t>(n);
      stuckSince = -1;
      // A short write leaves the link full: the next one would only fail,
      // so the wait for room comes first.
      if (static_cast<size_t>(n) == len) continue;
    } else if (n < 0 && errno == EINTR) {
      if (gLinkHangupSignal) MarkLost();
      continue;
    } else if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
      MarkLost();  // EPIPE, EIO, ECONNRESET and the like: the caller is gone
      continue;
    }
    int64_t now = MonotonicMs();
    if (stuckSince < 0) stuckSince = now;
    if (now - stuckSince >= gStallLimitMs) {
      MarkLost();
      break;
    }
    pollfd w[2] = {{gLink.outFd, POLLOUT, 0}, {gSignalPipe[0], POLLIN, 0}};
    int r = poll(w, gSignalPipe[0] >= 0 ? 2 : 1, kFlushPollMs);
    if (r > 0 && (w[0].revents & (POLLERR | POLLNVAL | POLLHUP))) MarkLost();
    if (gLinkHangupSignal) MarkLost();
    // The door keeps its time limit and the sysop's keys while it waits;
    // the hook may end the call (LinkDiscardOutput first) and not return.
    if (gLink.carrier && !(w[0].revents & POLLOUT) && gStallHook) {
      static bool inHook = false;
      if (!inHook) {
        inHook = true;
        if (madeNonBlocking) fcntl(gLink.outFd, F_SETFL, flags);
        gStallHook();
        if (madeNonBlocking) fcntl(gLink.outFd, F_SETFL, flags | O_NONBLOCK);
        inHook = false;
      }
    }
  }
  if (madeNonBlocking) fcntl(gLink.outFd, F_SETFL, flags);
  gLink.out.clear();
}

void LinkDiscardOutput() {
  gLink.discarding = true;
  gLink.out.clear();
}

void LinkSetStallHook(LinkStallHook hook) { gStallHook = hook; }

void LinkSetStallLimitMs(int64_t ms) { gStallLimitMs = ms > 0 ? ms : kStallLimitMs; }

void LinkPause(int ms) {
  if (gLink.open && !gLink.carrier) return;
  int64_t end = MonotonicMs() + ms;
  for (int64_t now = MonotonicMs(); now < end && !gLinkHangupSignal; now = MonotonicMs()) {
    pollfd p[2] = {{gSignalPipe[0], POLLIN, 0}, {-1, POLLRDHUP, 0}};
    if (gLink.open && gLink.carrier) p[1].fd = gLink.inFd;
    int r = poll(p, 2, static_cast<int>(end - now));
    if (r > 0 && (p[1].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) {
      MarkLost();
      return;
    }
    if (r > 0 && p[0].revents) return;   // a hang-up signal (the pipe is drained by the next wait)
  }
}

bool LinkPeerGone() {
  if (!gLink.open) return false;
  if (gLink.carrier && PeerGone()) MarkLost();
  return !gLink.carrier;
}

bool LinkDataWaiting() {
  if (!gLink.open) return false;
  // While keys are queued output waits: the echo of a burst of typed keys
  // then leaves in one write, at the first ask that finds none.
  if (gLink.in.empty()) LinkFlush();
  PumpInput();
  return !gLink.in.empty();
}

uint8_t LinkReceive() {
  if (!gLink.open) return 0;
  if (gLink.in.empty()) PumpInput();
  if (gLink.in.empty()) return 0;
  uint8_t b = gLink.in.pop_front();
  return b;
}

void LinkDropDtr() {
  if (!gLink.open) return;
  LinkFlush();
  switch (gLink.kind) {
    case kLinkSerial: {
      int bits = TIOCM_DTR;
      ioctl(gLink.outFd, TIOCMBIC, &bits);
      break;
    }
    case kLinkSocket:
      shutdown(gLink.outFd, SHUT_RDWR);
      break;
    case kLinkTty:
    case kLinkPipe: {
      RestoreTty();
      gLink.ttySaved = false;
      CloseOwnWriter();
      // Our ends go; /dev/null keeps the descriptor numbers harmless.
      int null = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (null >= 0) {
        dup2(null, gLink.inFd);
        if (gLink.outFd != gLink.inFd) dup2(null, gLink.outFd);
        close(null);
      } else {
        close(gLink.inFd);
        if (gLink.outFd != gLink.inFd) close(gLink.outFd);
      }
      break;
    }
  }
  gLink.dropped = true;
  MarkLost();
}

bool LinkDropped() { return gLink.open && gLink.dropped; }

void LinkHandOver() {
  if (!gLink.open) return;
  LinkFlush();
  gLink.in.clear();
  gLink.afterCR = false;
  gLink.telnet = 0;
  gLink.utf8.have = gLink.utf8.need = 0;
  // A driver speaks raw bytes: on a telnet link it gets the filter.
  if (gLink.telnetLink) gLink.filterFd = TelnetFilterStart(gLink.inFd, gLink.tel, &gLink.filterPid);
}

void LinkTakeBack() {
  if (!gLink.open) return;
  if (gLink.filterFd >= 0) TelnetFilterStop(gLink.filterFd, gLink.filterPid);
  gLink.filterFd = -1;
  gLink.filterPid = -1;
  gLink.afterCR = false;
  gLink.telnet = 0;
  // The driver may have left the tty in its own mode.
  if (gLink.ttySaved) MakeRaw(gLink.inFd);
}
