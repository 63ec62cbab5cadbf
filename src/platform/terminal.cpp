// The sysop's terminal: raw mode and its restore on every way out, painting
// the PC screen onto it, reading and decoding its keys, the bell and the
// sysop-away switch.
#include "platform/terminal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/keydecoder.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/pollfds.h"
#include "platform/rawmode.h"
#include "platform/renderer.h"
#include "platform/writeall.h"

LocalTerminal gTerm;
bool gTermOwnScreen = false;
void (*gTermExtraPaint)(bool force) = nullptr;
void (*gTermExtraPoll)() = nullptr;
void (*gTermExtraBell)() = nullptr;

namespace {

constexpr int kPaintIntervalMs = 15;
constexpr size_t kReadChunk = 256;
// Entering: no auto-wrap (a cell in the last column must not scroll the terminal).
constexpr std::string_view kEnterSequence = "\x1b[?7l";
// Leaving: colours reset, default cursor shape, cursor shown, auto-wrap back on.
constexpr std::string_view kLeaveSequence = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h";
constexpr std::string_view kLeaveSequenceLinux = "\x1b[0m\x1b[?0c\x1b[?25h\x1b[?7h";
// A screen of the program's own, and back to the one it found.
constexpr std::string_view kEnterOwnScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveOwnScreen = "\x1b[?1049l";
// The Linux console has no alternate screen: the program's screen is cleared away.
constexpr std::string_view kClearAwayLinux = "\x1b[H\x1b[2J";

struct TermState {
  termios saved{};
  bool haveSaved = false;
  bool ownsFds = false;      // opened by TermOpen (closed by TermClose)
  bool hookAdded = false;
  bool isLinuxConsole = false;
  bool awayToggle = false;
  bool sizeNote = false;     // a terminal below 80x25 says so on row 1
  int resizePipe[2] = {-1, -1};
  bool ownScreen = false;    // the alternate screen was entered
  std::vector<std::pair<std::string, bool>> keptLines;   // written again after the restore; true: CP437
};
TermState gState;

// The sequence that enters raw-mode drawing, with the own screen when wanted.
std::string EnterSequence() {
  std::string s;
  if (gState.ownScreen && !gState.isLinuxConsole) s += kEnterOwnScreen;
  s += kEnterSequence;
  return s;
}

// Lines kept for after the end, on the normal screen.
std::string KeptLinesText() {
  std::string s;
  for (const auto& [line, cp437] : gState.keptLines) s += (cp437 ? Cp437ToLocaleText(line) : line) + "\r\n";
  gState.keptLines.clear();
  return s;
}

std::string_view LeaveSequence() { return gState.isLinuxConsole ? kLeaveSequenceLinux : kLeaveSequence; }

// Writes all of `s` to the terminal; a terminal that has gone stops the output.
void WriteToTerminal(std::string_view s) {
  if (!s.empty() && gTerm.present && !WriteAllWaiting(gTerm.outFd, s))
    gTerm.present = false;  // EIO, EBADF: the terminal is gone
}

void EnterRawMode() {
  if (!gState.haveSaved) return;
  termios t = gState.saved;
  MakeRawMode(t);
  tcsetattr(gTerm.inFd, TCSAFLUSH, &t);
  gTerm.rawMode = true;
}

void LeaveRawMode() {
  if (gState.haveSaved && gTerm.rawMode) tcsetattr(gTerm.inFd, TCSADRAIN, &gState.saved);
  gTerm.rawMode = false;
}

// Takes the terminal's size; a change means the whole screen must be drawn again.
void UpdateSize() {
  winsize ws{};
  if (ioctl(gTerm.outFd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return;
  Renderer& r = gTerm.renderer;
  if (ws.ws_col != r.cols || ws.ws_row != r.rows) {
    r.cols = ws.ws_col;
    r.rows = ws.ws_row;
    r.valid = false;
  }
}

// Row 1 of a terminal smaller than the screen: how large it must be. Drawn
// over the cells there after every paint that touched the terminal; the
// cell copy is unchanged, so the next paint of those cells replaces it.
void AppendSizeNote(Renderer& r, std::string& bytes) {
  if (!gState.sizeNote || (r.cols >= kScreenCols && r.rows >= kScreenRows) || bytes.empty()) return;
  std::string note = " Terminal " + std::to_string(r.cols) + "x" + std::to_string(r.rows) + " is too small: " +
                     std::to_string(kScreenCols) + "x" + std::to_string(kScreenRows) +
                     " or more shows the whole screen ";
  note.resize(static_cast<size_t>(std::clamp(r.cols, 1, kScreenCols)), ' ');
  bytes += "\x1b[1;1H\x1b[0;1;37;41m" + note + "\x1b[0m";
  r.sgr = -1;
  r.shownX = r.shownY = 0;
  if (gScreen.cursor != kCursorHidden && gScreen.curX <= r.cols && gScreen.curY <= r.rows) {
    bytes += "\x1b[" + std::to_string(gScreen.curY) + ";" + std::to_string(gScreen.curX) + "H";
    r.shownX = gScreen.curX;
    r.shownY = gScreen.curY;
  }
}

// Rings the bells the screen has reported, on the terminal and for an
// attached viewer, as they come.
void RingBells() {
  for (unsigned n = PcTakeBells(); n > 0; --n) {
    if (gTerm.present) WriteToTerminal("\a");
    if (gTermExtraBell) gTermExtraBell();
  }
}
// From the start of the program every bell the screen reports is rung here.
[[maybe_unused]] const bool kBellHandlerSet = (gPcBellHandler = RingBells, true);

// Paints what changed onto the local terminal now.
void PaintNow() {
  UpdateSize();
  std::string bytes = RenderDiff(gTerm.renderer);
  AppendSizeNote(gTerm.renderer, bytes);
  gTerm.renderer.lastPaintMs = MonotonicMs();
  WriteToTerminal(bytes);
}

void OnResizeSignal(int) {
  int saved = errno;
  char b = 1;
  ssize_t n = write(gState.resizePipe[1], &b, 1);
  (void)n;
  errno = saved;
}

// The terminal changed size (or was redrawn by its owner): the whole screen
// again from the cell copy, whatever the terminal kept.
void OnResize(int fd, short) {
  char buf[64];
  while (read(fd, buf, sizeof buf) > 0) {
  }
  TermRepaintAll();
}

// Puts the terminal back as it was found: last screen painted, then a new
// line after the program's cursor row, where a DOS prompt would appear (the
// terminal scrolls only when that row is its last one shown).
// With a screen of its own, that screen goes and the kept lines follow on
// the one found.
void Restore() {
  if (!gTerm.present) return;
  std::string s;
  if (gState.ownScreen) {
    s = LeaveSequence();
    s += gState.isLinuxConsole ? kClearAwayLinux : kLeaveOwnScreen;
  } else {
    PaintNow();
    int shown = std::min(gTerm.renderer.rows, kScreenRows);
    int row = std::clamp(gScreen.curY, 1, std::max(shown, 1));
    s = LeaveSequence();
    s += "\x1b[" + std::to_string(row) + "H\r\n";
  }
  s += KeptLinesText();
  WriteToTerminal(s);
  LeaveRawMode();
}

void ExitHook() { TermClose(); }

// Sets up gTerm on descriptors that are already open.
void Start(int inFd, int outFd) {
  gTerm.present = true;
  gTerm.inFd = inFd;
  gTerm.outFd = outFd;
  gTerm.rawMode = false;
  gTerm.decoder = KeyDecoder{};
  gTerm.keys.clear();
  gTerm.renderer = Renderer{};
  gTerm.renderer.fd = outFd;
  gTerm.renderer.utf8 = LocaleIsUtf8();
  gState.haveSaved = isatty(inFd) && tcgetattr(inFd, &gState.saved) == 0;
  char leds = 0;
  gState.isLinuxConsole = ioctl(inFd, KDGETLED, &leds) == 0;
  gTerm.renderer.linuxConsole = gState.isLinuxConsole;
  if (!gState.hookAdded) {
    AddExitHook(ExitHook);
    atexit(ExitHook);  // also when main simply returns
    gState.hookAdded = true;
  }
  gState.ownScreen = gTermOwnScreen;
  EnterRawMode();
  WriteToTerminal(EnterSequence());
}

// True when `linkFd` is the terminal that /dev/tty names (our controlling terminal).
bool IsControllingTerminal(int linkFd, int ttyFd) {
  if (linkFd < 0 || !isatty(linkFd)) return false;
  if (tcgetsid(linkFd) >= 0) return true;
  struct stat a {}, b {};
  return fstat(linkFd, &a) == 0 && fstat(ttyFd, &b) == 0 &&
         ((S_ISCHR(a.st_mode) && a.st_rdev == b.st_rdev) || (a.st_dev == b.st_dev && a.st_ino == b.st_ino));
}

}  // namespace

bool TermOpenFd(int inFd, int outFd) {
  if (gTerm.present) TermClose();
  gState.ownsFds = false;
  Start(inFd, outFd);
  return true;
}

bool TermOpen(int linkFd) {
  if (gTerm.present) TermClose();
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (IsControllingTerminal(linkFd, fd)) {
    close(fd);
    return false;
  }
  Start(fd, fd);
  gState.ownsFds = true;
  return true;
}

void TermClose() {
  if (!gTerm.present && !gTerm.rawMode) return;
  Restore();
  LeaveRawMode();
  if (gState.ownsFds) {
    close(gTerm.inFd);
    if (gTerm.outFd != gTerm.inFd) close(gTerm.outFd);
  }
  gState.ownsFds = false;
  gState.haveSaved = false;
  gTerm.present = false;
  gTerm.inFd = gTerm.outFd = -1;
  gTerm.renderer.fd = -1;
}

void TermSuspend() {
  if (!gTerm.present) return;
  PaintNow();
  // The child starts where the PC cursor stands, in the terminal's own colours.
  std::string s(LeaveSequence());
  if (gState.ownScreen && !gState.isLinuxConsole) {
    s += kLeaveOwnScreen;   // the child runs on the normal screen
  } else {
    s += "\x1b[" + std::to_string(gScreen.curY) + ";" + std::to_string(gScreen.curX) + "H";
  }
  WriteToTerminal(s);
  LeaveRawMode();
}

void TermResume() {
  if (!gTerm.present) return;
  EnterRawMode();
  WriteToTerminal(EnterSequence());
  gTerm.decoder = KeyDecoder{};
  TermRepaintAll();
}

void TermPaint(bool force) {
  if (gTermExtraPaint) gTermExtraPaint(force);
  if (!gTerm.present) return;
  if (!force && MonotonicMs() - gTerm.renderer.lastPaintMs < kPaintIntervalMs) return;
  PaintNow();
}

void TermFollowResize(bool sizeNote) {
  gState.sizeNote = sizeNote;
  if (gState.resizePipe[0] >= 0) return;
  if (pipe2(gState.resizePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gState.resizePipe[0] = gState.resizePipe[1] = -1;
    return;
  }
  struct sigaction sa {};
  sa.sa_handler = OnResizeSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  RegisterPollFd(gState.resizePipe[0], OnResize);
}

void TermRepaintAll() {
  gTerm.renderer.valid = false;
  TermPaint(true);
}

void TermBeep(int freqHz, int ms, int silenceMs) {
  (void)freqHz;  // a terminal bell has no pitch
  PcBell();
  if (ms > 0) LinkPause(ms);   // a hang-up ends the pause at once
  if (silenceMs > 0) {
    LinkFlush();
    TermPaint(true);
    SleepMs(silenceMs);
  }
}

void TermLoadGlyphs(bool on) {
  bool loaded = on && gTerm.present && gTerm.renderer.utf8;
  if (loaded == gTerm.renderer.glyphsLoaded) return;
  gTerm.renderer.glyphsLoaded = loaded;
  gTerm.renderer.valid = false;
}

bool TermGlyphsLoaded() { return gTerm.renderer.glyphsLoaded; }

void TermPollInput() {
  if (gTermExtraPoll) gTermExtraPoll();
  if (!gTerm.present) return;
  std::vector<PcKey> keys;
  int64_t now = MonotonicMs();
  KeyDecoderTick(gTerm.decoder, now, keys);  // an ESC from long ago stands alone
  for (;;) {
    pollfd p{gTerm.inFd, POLLIN, 0};
    int rc = poll(&p, 1, 0);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) break;
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) gTerm.present = false;
      break;
    }
    uint8_t buf[kReadChunk];
    ssize_t n = read(gTerm.inFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0 || errno != EAGAIN) gTerm.present = false;  // the terminal has gone
      break;
    }
    for (ssize_t i = 0; i < n; ++i) KeyDecoderFeed(gTerm.decoder, buf[i], now, keys);
    KeyDecoderEndOfRead(gTerm.decoder);
    if (static_cast<size_t>(n) < sizeof buf) break;
  }
  for (const PcKey& k : keys) gTerm.keys.push_back(k);
}

bool TermKeyWaiting() {
  TermPollInput();
  std::vector<PcKey> keys;
  KeyDecoderTick(gTerm.decoder, MonotonicMs(), keys);
  for (const PcKey& k : keys) gTerm.keys.push_back(k);
  return !gTerm.keys.empty();
}

PcKey TermReadKey() {
  if (gTerm.keys.empty() && !TermKeyWaiting()) return PcKey{};
  PcKey k = gTerm.keys.front();
  gTerm.keys.pop_front();
  return k;
}

void TermPushKey(PcKey k) { gTerm.keys.push_back(k); }

void TermDropKeys() { gTerm.keys.clear(); }

bool TermScrollLock() {
  if (gTerm.present && gState.isLinuxConsole) {
    char leds = 0;
    if (ioctl(gTerm.inFd, KDGETLED, &leds) == 0) return (leds & LED_SCR) != 0;
  }
  return gState.awayToggle;
}

void TermToggleAway() { gState.awayToggle = !gState.awayToggle; }

void TermKeepAfterEnd(const std::string& line, bool cp437) { gState.keptLines.emplace_back(line, cp437); }

std::string Cp437ToLocaleText(const std::string& cp437) {
  bool utf8 = LocaleIsUtf8();
  std::string s;
  for (char c : cp437) {
    uint8_t ch = static_cast<uint8_t>(c);
    if (ch >= 0x20 && ch < 0x7F) {
      s.push_back(c);
    } else if (utf8) {
      s += Cp437Glyph(ch, true, false);
    } else if (ch == 0xB3 || ch == 0xBA) {
      s.push_back('|');
    } else if (ch == 0xC4 || ch == 0xCD) {
      s.push_back('-');
    } else if (ch >= 0xB4 && ch <= 0xDA) {
      s.push_back('+');
    } else if (ch == 0xFE || ch == 0xF9 || ch == 0xFA || ch == 0x07) {
      s.push_back('*');
    } else {
      s.push_back('?');
    }
  }
  return s;
}

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(name);
    if (!v || !*v) continue;
    std::string s(v);
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s.find("UTF-8") != std::string::npos || s.find("UTF8") != std::string::npos;
  }
  return false;
}
