// The sysop's terminal: raw mode, painting the PC screen onto it through the
// renderer (renderer.h), and its keys through the key decoder (keydecoder.h).
#pragma once
#include <deque>
#include <string>

#include "platform/keydecoder.h"
#include "platform/renderer.h"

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
// Called by every TermPollInput, and for every bell the screen reports (also
// without a local terminal): a console viewer's keys are read, the bell reaches it.
extern void (*gTermExtraPoll)();
extern void (*gTermExtraBell)();
void TermRepaintAll();
// On every SIGWINCH the whole screen is painted again from the cell copy at
// the terminal's new size (a smaller terminal shows the top-left part). With
// `sizeNote`, row 1 of a terminal below 80x25 says how large it must be.
void TermFollowResize(bool sizeNote);
// A tone: a bell reported to the screen and rung at once, then `ms` of tone
// (a hang-up ends it); with `silenceMs`, the output then goes out (link and
// screen) and that much silence follows.
void TermBeep(int freqHz, int ms, int silenceMs = 0);
void TermLoadGlyphs(bool on);     // takes effect only on a UTF-8 terminal
bool TermGlyphsLoaded();          // the copyright and trademark glyphs are drawn
bool TermKeyWaiting();            // reads what the terminal has sent, decodes, non-blocking
PcKey TermReadKey();              // next key; {0,0} when none waits
void TermPushKey(PcKey k);        // keys from another source (a console viewer)
void TermDropKeys();              // the decoded keys waiting are thrown away
void TermPollInput();             // read and decode what is ready on inFd (called by WaitForInput)

// The locale asks for UTF-8 (the first of LC_ALL, LC_CTYPE, LANG that is set).
bool LocaleIsUtf8();

// Sysop-away switch (Scroll Lock): the Linux console's LED, else the stand-in toggle.
bool TermScrollLock();
void TermToggleAway();
