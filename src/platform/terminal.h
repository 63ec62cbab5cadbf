// The sysop's terminal: raw mode, the renderer that paints the PC screen onto
// it (CP437 as UTF-8, SGR colours, only changed cells), and the keyboard
// decoder that turns escape sequences into PC keys (character, or 0 + scan).
#pragma once
#include <termios.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>
#include "platform/pcscreen.h"

// A PC keyboard key as the BIOS buffer holds it: ch != 0 a character; ch == 0
// an extended key with its scan code.
struct PcKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool operator==(const PcKey&) const = default;
};

// Scan codes used by the programs.
constexpr uint8_t kScanF1 = 0x3B, kScanF10 = 0x44;
constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr uint8_t kScanHome = 0x47, kScanEnd = 0x4F, kScanPgUp = 0x49, kScanPgDn = 0x51;
constexpr uint8_t kScanIns = 0x52, kScanDel = 0x53;
constexpr uint8_t kScanAltC = 0x2E, kScanAltH = 0x23, kScanAltJ = 0x24;
constexpr uint8_t kScanAltA = 0x1E;   // the sysop-away switch, Scroll Lock's stand-in

// Escape-sequence decoder, pure: bytes in, keys out, no byte lost or reordered.
struct KeyDecoder {
  std::string pending;     // bytes of an unfinished sequence
  int64_t pendingSinceMs = 0;
  bool afterCr = false;    // the last byte was CR: a following LF (or NUL) belongs to it
  bool escEndedRead = false;  // the pending ESC was the last byte of its read: a letter in a later read is no Alt key
};
constexpr int kLoneEscTimeoutMs = 40;
void KeyDecoderFeed(KeyDecoder& d, uint8_t b, int64_t nowMs, std::vector<PcKey>& out);
// Flushes an unfinished sequence once it is older than kLoneEscTimeoutMs.
void KeyDecoderTick(KeyDecoder& d, int64_t nowMs, std::vector<PcKey>& out);
// Marks the end of one read: an ESC that ends it was sent alone (a terminal
// sends Alt+letter in one write; an escape sequence split later still decodes).
void KeyDecoderEndOfRead(KeyDecoder& d);
// Milliseconds until KeyDecoderTick would flush (-1: nothing pending).
int KeyDecoderTimeoutMs(const KeyDecoder& d, int64_t nowMs);
// PC scan code for Alt+letter (a-z), 0 for other characters.
uint8_t AltScanCode(uint8_t letter);
// One complete CSI or SS3 sequence (ESC included) as the key it stands for;
// {0,0} when it is no key. The caller's key decoder shares these forms.
PcKey DecodeKeySequence(std::string_view seq);

// The sequence table both decoders share. "CSI letter" and "SS3 letter"
// (modifier parameters aside) by their final letter; "CSI n ~" by n.
constexpr uint8_t kScanCentre = 0x4C;     // keypad 5 without Num Lock
constexpr uint8_t kScanF11 = 0x85, kScanF12 = 0x86;
struct KeySequenceKey {
  int key;        // the final letter, or the number before "~"
  uint8_t scan;
};
constexpr KeySequenceKey kKeySequenceLetters[] = {
    {'A', kScanUp},     {'B', kScanDown},       {'C', kScanRight},      {'D', kScanLeft},
    {'H', kScanHome},   {'F', kScanEnd},        {'E', kScanCentre},
    {'P', kScanF1},     {'Q', kScanF1 + 1},     {'R', kScanF1 + 2},     {'S', kScanF1 + 3},
};
constexpr KeySequenceKey kKeySequenceNumbers[] = {
    {1, kScanHome},       {7, kScanHome},       {4, kScanEnd},        {8, kScanEnd},
    {2, kScanIns},        {3, kScanDel},        {5, kScanPgUp},       {6, kScanPgDn},
    {11, kScanF1},        {12, kScanF1 + 1},    {13, kScanF1 + 2},    {14, kScanF1 + 3},
    {15, kScanF1 + 4},    {17, kScanF1 + 5},    {18, kScanF1 + 6},    {19, kScanF1 + 7},
    {20, kScanF1 + 8},    {21, kScanF1 + 9},    {23, kScanF11},       {24, kScanF12},
};

// Renderer state for one output (the sysop's terminal or an attached viewer).
struct Renderer {
  int fd = -1;
  bool utf8 = true;
  bool linuxConsole = false;   // cursor shapes in the Linux console's own form
  bool glyphsLoaded = false;   // draw 02h as the copyright sign, 91h 92h as a trademark sign
  bool valid = false;          // `shown` matches the terminal
  PcCell shown[kScreenRows][kScreenCols];
  int shownX = 0, shownY = 0;  // the terminal's cursor, 1-based; 0: not known
  CursorShape shownCursor = kCursorNormal;
  int sgr = -1;                // attribute the terminal's SGR state shows; -1: not known
  int cols = kScreenCols, rows = kScreenRows;  // visible part (a smaller terminal shows the top left)
  uint32_t shownGeneration = 0;
  int64_t lastPaintMs = 0;
  std::string out;             // bytes built by the last paint (kept for tests)
};
// Bytes that bring `r` up to date with gScreen (full repaint when !r.valid).
std::string RenderDiff(Renderer& r);
// UTF-8 (or raw CP437) bytes of one cell character.
std::string Cp437Glyph(uint8_t ch, bool utf8, bool glyphsLoaded);

// The local terminal of this program (absent when headless).
struct LocalTerminal {
  bool present = false;
  int inFd = -1, outFd = -1;
  bool rawMode = false;
  Renderer renderer;
  KeyDecoder decoder;
  std::deque<PcKey> keys;
};
extern LocalTerminal gTerm;

// Opens /dev/tty as the sysop's terminal unless it is the same device as
// `linkFd` (pass -1 for none); raw mode; restore registered as an exit hook.
// Returns false (headless) when there is no such terminal.
bool TermOpen(int linkFd);
// The same on descriptors already open (tests, a console viewer's pty); not closed by TermClose.
bool TermOpenFd(int inFd, int outFd);
void TermClose();                 // restore mode, show cursor, reset colours
// The program draws on a screen of its own (the terminal's alternate screen;
// a clear on the Linux console, which has none), so that every end leaves the
// sysop's terminal as it was found. Set before TermOpen; the door does.
extern bool gTermOwnScreen;
// A line of the local screen that must stay readable after the end: written
// again on the normal screen once the terminal is restored. CP437 text is
// shown in the locale's encoding; other text (`cp437` false: a run-time
// error's file name and system text) as it is.
void TermKeepAfterEnd(const std::string& line, bool cp437 = true);
// CP437 text for a terminal or a log: UTF-8 when the locale asks for it, else
// ASCII stand-ins (box lines as + - |, other signs as *, ?).
std::string Cp437ToLocaleText(const std::string& cp437);
void TermSuspend();               // normal mode for a child program
void TermResume();                // raw mode again and a full repaint
void TermPaint(bool force);       // paint changes; unforced paints at most every 15 ms
// Called by every TermPaint (also without a local terminal): paints an attached viewer.
extern void (*gTermExtraPaint)(bool force);
// Called by every TermPollInput and TermBeep (also without a local terminal):
// a console viewer's keys are read, the bell reaches it.
extern void (*gTermExtraPoll)();
extern void (*gTermExtraBell)();
void TermRepaintAll();
// On every SIGWINCH the whole screen is painted again from the cell copy at
// the terminal's new size (a smaller terminal shows the top-left part). With
// `sizeNote`, row 1 of a terminal below 80x25 says how large it must be.
void TermFollowResize(bool sizeNote);
void TermBeep(int freqHz, int ms);  // BEL to the terminal, then the pause
void TermLoadGlyphs(bool on);     // takes effect only on a UTF-8 terminal
bool TermGlyphsLoaded();          // the copyright and trademark glyphs are drawn
bool TermKeyWaiting();            // reads what the terminal has sent, decodes, non-blocking
PcKey TermReadKey();              // next key; {0,0} when none waits
void TermPushKey(PcKey k);        // keys from another source (a console viewer)
void TermPollInput();             // read and decode what is ready on inFd (called by WaitForInput)

// Terminal settings for raw mode: no echo, no line editing, no signal keys,
// no flow control, no CR/LF translation, 8 bits, one byte at a time.
void MakeRawMode(termios& t);

// The locale asks for UTF-8 (the first of LC_ALL, LC_CTYPE, LANG that is set).
bool LocaleIsUtf8();

// Sysop-away switch (Scroll Lock): the Linux console's LED, else the stand-in toggle.
bool TermScrollLock();
void TermToggleAway();
