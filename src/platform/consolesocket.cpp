// The console socket of a headless door: the listening socket in a private
// directory, the one viewer (checked by SO_PEERCRED), its screen through a
// renderer of its own and its keys through a key decoder, the node's status
// file, and the sysop's shell run by the viewer tool.
#include "platform/consolesocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/child.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/keydecoder.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/pollfds.h"
#include "platform/renderer.h"
#include "platform/runerror.h"
#include "platform/terminal.h"
#include "platform/writeall.h"

std::string (*gConsoleStatusSource)() = nullptr;

namespace {

constexpr int kBacklog = 4;
constexpr int kPaintIntervalMs = 15;
constexpr int kFrameHeader = 3;
constexpr size_t kReadChunk = 4096;
constexpr int kSendWaitMs = 2000;     // longest wait for a viewer to take a shell request
constexpr size_t kMaxInput = 1 << 20; // a viewer sending more without a complete frame is dropped

struct Viewer {
  int fd = -1;
  bool ready = false;       // its terminal is known: painting may start
  Renderer renderer;
  KeyDecoder decoder;
  std::string in, out;      // unparsed input, unsent output
  bool shellDone = false;
};

struct ConsoleState {
  bool running = false;
  bool hooksAdded = false;
  std::string dir, name, nodeDir;
  int listenFd = -1;
  Viewer viewer;
  bool inShell = false;
  std::string lastStatus;
};
ConsoleState gConsole;

std::string SocketPath() { return gConsole.dir + gConsole.name + kConsoleSocketSuffix; }
std::string StatusPath() { return gConsole.dir + gConsole.name + kConsoleStatusSuffix; }

// Splits a path into its directory (with "/") and last component.
void SplitPath(const std::string& path, std::string& dir, std::string& base) {
  size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// A sockaddr_un for `path`. A path too long for sun_path goes through an
// O_PATH descriptor of its directory (/proc/self/fd/N/name); `dirFd` is then
// set and must be closed by the caller.
bool MakeAddress(const std::string& path, sockaddr_un& a, int& dirFd) {
  a = sockaddr_un{};
  a.sun_family = AF_UNIX;
  dirFd = -1;
  std::string target = path;
  if (target.size() >= sizeof a.sun_path) {
    std::string dir, base;
    SplitPath(path, dir, base);
    dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    target = "/proc/self/fd/" + std::to_string(dirFd) + "/" + base;
    if (target.size() >= sizeof a.sun_path) {
      close(dirFd);
      dirFd = -1;
      errno = ENAMETOOLONG;
      return false;
    }
  }
  target.copy(a.sun_path, target.size());
  return true;
}

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  if (!getcwd(buf.data(), buf.size())) return ".";
  return buf.data();
}

// Sends what waits for the viewer without blocking; false when it has gone.
// Not WriteAll: a slow viewer keeps the rest for later instead of holding the door.
bool FlushViewer(Viewer& v) {
  while (!v.out.empty()) {
    ssize_t n = send(v.fd, v.out.data(), v.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      v.out.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    } else {
      return false;
    }
  }
  return true;
}

void QueueFrame(Viewer& v, char type, std::string_view payload) {
  do {
    std::string_view part = payload.substr(0, kMaxFramePayload);
    v.out += ConsoleFrame(type, part);
    payload.remove_prefix(part.size());
  } while (!payload.empty());
}

void DropViewer() {
  Viewer& v = gConsole.viewer;
  if (v.fd < 0) return;
  UnregisterPollFd(v.fd);
  close(v.fd);
  v = Viewer{};
  ConsolePublishStatus();
}

// Queues and sends; a viewer that has gone is dropped (the caller sees nothing of it).
void SendToViewer(char type, std::string_view payload) {
  Viewer& v = gConsole.viewer;
  if (v.fd < 0) return;
  QueueFrame(v, type, payload);
  if (!FlushViewer(v)) DropViewer();
}

// Paints the viewer: full repaint when its renderer is invalid, changes otherwise.
void PaintViewer(bool force) {
  // The status file changes once a minute at most; a paint on every key
  // looks at it only every few milliseconds.
  static int64_t lastStatusMs = 0;
  int64_t now = MonotonicCoarseMs();
  if (force || now - lastStatusMs >= kPaintIntervalMs) {
    lastStatusMs = now;
    ConsolePublishStatus();
  }
  Viewer& v = gConsole.viewer;
  if (v.fd < 0 || !v.ready || gConsole.inShell) return;
  if (!FlushViewer(v)) {
    DropViewer();
    return;
  }
  // Still sending the last paint: the renderer keeps what was shown, so the
  // next paint brings every change since.
  if (!v.out.empty()) return;
  if (!force && MonotonicMs() - v.renderer.lastPaintMs < kPaintIntervalMs) return;
  std::string bytes = RenderDiff(v.renderer);
  v.renderer.lastPaintMs = MonotonicMs();
  if (!bytes.empty()) SendToViewer(kFrameScreen, bytes);
}

void BellViewer() {
  if (gConsole.viewer.ready && !gConsole.inShell) SendToViewer(kFrameScreen, "\a");
}

uint16_t Get16(const std::string& s, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(s[at]) << 8) | static_cast<uint8_t>(s[at + 1]));
}

// The viewer's terminal: its character set and size.
void TakeViewerInfo(Viewer& v, const std::string& p) {
  if (p.size() < 5) return;
  uint8_t flags = static_cast<uint8_t>(p[0]);
  v.renderer.utf8 = (flags & kViewerUtf8) != 0;
  v.renderer.linuxConsole = (flags & kViewerLinuxConsole) != 0;
  int cols = Get16(p, 1), rows = Get16(p, 3);
  v.renderer.cols = cols > 0 ? cols : kScreenCols;
  v.renderer.rows = rows > 0 ? rows : kScreenRows;
  v.renderer.valid = false;
  v.ready = true;
}

void DecodeKeys(Viewer& v, const std::string& bytes) {
  std::vector<PcKey> keys;
  int64_t now = MonotonicMs();
  for (char c : bytes) KeyDecoderFeed(v.decoder, static_cast<uint8_t>(c), now, keys);
  KeyDecoderEndOfRead(v.decoder);
  for (const PcKey& k : keys) TermPushKey(k);
}

// Reads what the viewer has sent, without blocking; true while it is attached.
bool ReadViewerOnce() {
  Viewer& v = gConsole.viewer;
  for (;;) {
    char buf[kReadChunk];
    ssize_t n = recv(v.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      DropViewer();
      return false;
    }
    v.in.append(buf, static_cast<size_t>(n));
    if (v.in.size() > kMaxInput) {
      DropViewer();
      return false;
    }
  }
  char type;
  std::string payload;
  bool repaint = false;
  while (ConsoleNextFrame(v.in, type, payload)) {
    if (type == kFrameViewer) {
      TakeViewerInfo(v, payload);
      repaint = true;
    } else if (type == kFrameKeys) {
      DecodeKeys(v, payload);
    } else if (type == kFrameShellDone) {
      v.shellDone = true;
    }
  }
  if (repaint && !gConsole.inShell) PaintViewer(true);
  return gConsole.viewer.fd >= 0;
}

// Reads the viewer; an unfinished key sequence gets its short wait here, so a
// lone ESC is a key at once and not only at the door's next wait.
void ReadViewer() {
  if (!ReadViewerOnce()) return;
  Viewer& v = gConsole.viewer;
  while (v.fd >= 0 && !v.decoder.pending.empty()) {
    int t = KeyDecoderTimeoutMs(v.decoder, MonotonicMs());
    pollfd p{v.fd, POLLIN, 0};
    if (t > 0 && poll(&p, 1, t) > 0) {
      if (!ReadViewerOnce()) return;
      continue;
    }
    std::vector<PcKey> keys;
    KeyDecoderTick(v.decoder, MonotonicMs(), keys);
    for (const PcKey& k : keys) TermPushKey(k);
  }
}

void ViewerHandler(int, short) { ReadViewer(); }

// Sends a refusal and closes; the text is short, so it fits the socket buffer.
void Refuse(int fd, const char* reason) {
  std::string f = ConsoleFrame(kFrameRefused, reason);
  ssize_t n = send(fd, f.data(), f.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)n;
  close(fd);
}

void AcceptViewers() {
  if (gConsole.listenFd < 0) return;
  for (;;) {
    int fd = accept4(gConsole.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ConsolePeerUid(fd) != static_cast<long>(geteuid())) {
      Refuse(fd, kRefusedUser);
      continue;
    }
    if (gConsole.viewer.fd >= 0) {
      Refuse(fd, kRefusedBusy);
      continue;
    }
    Viewer& v = gConsole.viewer;
    v = Viewer{};
    v.fd = fd;
    RegisterPollFd(fd, ViewerHandler);
    SendToViewer(kFrameHello, gConsole.name);
    ConsolePublishStatus();
  }
}

void ListenHandler(int, short) { AcceptViewers(); }

// True when something accepts connections on `path`: a live door.
bool SocketIsLive(const std::string& path) {
  int fd = ConsoleConnect(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Binds a fresh socket under a temporary name and renames it over the node's
// name, so a stale socket is replaced in one step. -1 on failure.
int BindListener(const std::string& path) {
  std::string tmp = path + "." + std::to_string(getpid()) + ".tmp";
  unlink(tmp.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_un a;
  int dirFd;
  if (!MakeAddress(tmp, a, dirFd)) {
    close(fd);
    return -1;
  }
  mode_t old = umask(0077);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  umask(old);
  if (dirFd >= 0) close(dirFd);
  if (rc != 0 || chmod(tmp.c_str(), 0600) != 0 || listen(fd, kBacklog) != 0 ||
      rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    close(fd);
    return -1;
  }
  return fd;
}

void ExitHook() { ConsoleStop(); }

// Writes `text` to `path` through a temporary file and a rename.
void ReplaceFile(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  bool ok = WriteAll(fd, text);
  if (close(fd) != 0) ok = false;
  // The status file is for the sysop's tool only: trouble writing it never
  // disturbs the call; the old file stays as it was.
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) unlink(tmp.c_str());
}

}  // namespace

std::string ConsoleFrame(char type, std::string_view payload) {
  size_t n = std::min(payload.size(), kMaxFramePayload);
  std::string f;
  f.reserve(kFrameHeader + n);
  f.push_back(type);
  f.push_back(static_cast<char>(n >> 8));
  f.push_back(static_cast<char>(n & 0xFF));
  f.append(payload.substr(0, n));
  return f;
}

bool ConsoleNextFrame(std::string& buf, char& type, std::string& payload) {
  if (buf.size() < kFrameHeader) return false;
  size_t n = Get16(buf, 1);
  if (buf.size() < kFrameHeader + n) return false;
  type = buf[0];
  payload.assign(buf, kFrameHeader, n);
  buf.erase(0, kFrameHeader + n);
  return true;
}

std::string ConsoleNodeName(const std::string& nodeDir) {
  std::string path = nodeDir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string dir, base;
  SplitPath(path, dir, base);
  std::string name;
  for (char c : base) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.';
    name.push_back(plain ? c : '_');
  }
  if (name.empty() || name[0] == '.') name.insert(0, "node");
  if (name.size() > 32) name.resize(32);
  uint32_t h = 2166136261u;  // FNV-1a of the full path
  for (char c : path) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", h);
  return name + "-" + hex;
}

bool ConsolePrepareDirectory(const std::string& dir, std::string* why) {
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot create " + dir);
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(dir + " is not a directory");
  if (st.st_uid != geteuid()) return fail(dir + " belongs to another user");
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return fail("cannot make " + dir + " private");
  return true;
}

int ConsoleConnect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un a;
  int dirFd;
  if (!MakeAddress(path, a, dirFd)) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  int rc;
  while ((rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a)) != 0 && errno == EINTR) {
  }
  int e = errno;
  if (dirFd >= 0) close(dirFd);
  if (rc != 0) {
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

long ConsolePeerUid(int fd) {
  ucred c{};
  socklen_t len = sizeof c;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &len) != 0 || len != sizeof c) return -1;
  return static_cast<long>(c.uid);
}

bool ConsoleStart(const std::string& dir) {
  if (gConsole.running) return true;
  std::string d = dir;
  if (d.empty() || d.back() != '/') d += '/';
  std::string why;
  if (!ConsolePrepareDirectory(d, &why)) {
    StderrLine("Sysop console not offered: " + why);
    return false;
  }
  gConsole.dir = d;
  gConsole.nodeDir = CurrentDirectory();
  gConsole.name = ConsoleNodeName(gConsole.nodeDir);
  std::string path = SocketPath();
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && SocketIsLive(path)) {
    StderrLine("Sysop console not offered: another door runs on this node (" + path + ")");
    return false;
  }
  // Anything else under the name is left over from a door that was killed.
  gConsole.listenFd = BindListener(path);
  if (gConsole.listenFd < 0) {
    StderrLine("Sysop console not offered: cannot listen on " + path);
    return false;
  }
  gConsole.running = true;
  gConsole.lastStatus.clear();
  RegisterPollFd(gConsole.listenFd, ListenHandler);
  gTermExtraPaint = PaintViewer;
  gTermExtraPoll = ConsolePoll;
  gTermExtraBell = BellViewer;
  if (!gConsole.hooksAdded) {
    AddExitHook(ExitHook);
    atexit(ExitHook);  // also when main simply returns
    gConsole.hooksAdded = true;
  }
  ConsolePublishStatus();
  return true;
}

void ConsoleStop() {
  if (!gConsole.running) return;
  if (gConsole.inShell) SendToViewer(kFrameShellEnd, "");
  DropViewer();
  UnregisterPollFd(gConsole.listenFd);
  close(gConsole.listenFd);
  gConsole.listenFd = -1;
  unlink(SocketPath().c_str());
  unlink(StatusPath().c_str());
  gConsole.running = false;
  gConsole.inShell = false;
  gTermExtraPaint = nullptr;
  gTermExtraPoll = nullptr;
  gTermExtraBell = nullptr;
}

bool ConsoleViewerAttached() { return gConsole.viewer.fd >= 0; }
std::string ConsoleSocketPath() { return gConsole.running ? SocketPath() : std::string(); }

void ConsolePoll() {
  if (!gConsole.running) return;
  AcceptViewers();
  if (gConsole.viewer.fd >= 0) ReadViewer();
}

bool ConsoleRunShell() {
  Viewer& v = gConsole.viewer;
  if (!gConsole.running || v.fd < 0 || !v.ready) return false;
  std::string request = CommandInterpreter();
  request.push_back('\0');
  request += CurrentDirectory();
  v.shellDone = false;
  SendToViewer(kFrameShell, request);
  gConsole.inShell = true;
  // The request must reach the viewer before the wait means anything.
  int64_t until = MonotonicMs() + kSendWaitMs;
  while (v.fd >= 0 && !v.out.empty() && MonotonicMs() < until) {
    pollfd p{v.fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(until - MonotonicMs()));
    if (!FlushViewer(v)) DropViewer();
  }
  // The shell runs in the viewer's terminal until it ends there, the viewer
  // goes, or the caller hangs up (the door then ends and stops the shell).
  while (v.fd >= 0 && !v.shellDone && !gLinkHangupSignal) {
    pollfd fds[2] = {{v.fd, POLLIN, 0}, {LinkSignalFd(), POLLIN, 0}};
    int r = poll(fds, LinkSignalFd() >= 0 ? 2 : 1, -1);
    if (r < 0) continue;
    if (fds[0].revents) ReadViewerOnce();
    if (r > 0 && fds[1].revents && !gLinkHangupSignal) LinkDrainSignalFd();
  }
  if (gLinkHangupSignal) return true;
  gConsole.inShell = false;
  if (v.fd >= 0) {
    v.renderer.valid = false;
    PaintViewer(true);
  }
  return true;
}

void ConsolePublishStatus() {
  if (!gConsole.running) return;
  static const pid_t pid = getpid();
  std::string text = "node=" + gConsole.nodeDir + "\npid=" + std::to_string(pid) +
                     "\nviewer=" + (gConsole.viewer.fd >= 0 ? "1" : "0") + "\n";
  if (gConsoleStatusSource) text += gConsoleStatusSource();
  if (text == gConsole.lastStatus) return;
  gConsole.lastStatus = text;
  ReplaceFile(StatusPath(), text);
}
