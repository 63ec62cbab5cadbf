// The caller link (the FOSSIL stand-in) on standard input and output: a pty,
// a socket, a pipe or a serial line. Output is buffered and flushed before any
// wait; input is read in order and cleaned of what terminals and BBS packages
// add (Enter forms, DEL, stray telnet option replies).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

void LinkOpen(int inFd, int outFd);  // raw mode on a tty (restored at exit), signal handling
void LinkClose();                    // restores the tty mode
bool LinkIsOpen();
// A TCP socket the BBS handed over with telnet still on it: the door offers
// ECHO, SGA and BINARY, answers and strips negotiation, doubles 0xFF.
void LinkOpenTelnet(int fd);
bool LinkIsTelnet();
// The caller's terminal takes UTF-8: output is translated from CP437 and
// characters CP437 lacks arrive as "?".
void LinkSetUtf8(bool on);
// The caller's screen width: the tty's size at open, or what the caller
// reports later (telnet NAWS); 80 when nothing says otherwise.
int LinkColumns();
void LinkSetColumns(int columns);   // ignored unless positive
int LinkInputFd();
// Standard error was the link itself when it was opened (a BBS that gives
// the door its pty on all three descriptors).
bool LinkSharesStderr();
int LinkOutputFd();

bool LinkCarrier();                  // false once hang-up, EOF, EIO, EPIPE, SIGHUP/SIGTERM or DCD low was seen
bool LinkCarrierAsSeen();            // LinkCarrier's last answer (or a failed write's), without asking the link
void LinkSend(uint8_t b);            // buffered transmit
void LinkSendStr(std::string_view s);
void LinkFlush();                    // writes the buffer (bounded wait, see below); a failure marks the carrier lost
bool LinkDataWaiting();              // a received byte is ready (non-blocking; flushes output first)
uint8_t LinkReceive();               // next received byte; 0 when none waits
// At most 4 KiB of received bytes are held; past that the link is not read
// until the door takes some, so the kernel's flow control holds a flooding
// sender back.
void LinkDropDtr();                  // hang up: DTR low on a serial line, shutdown a socket, close a pty
bool LinkDropped();                  // the door itself hung up (LinkDropDtr)
// Output waits are bounded: a link that takes no byte for the stall limit
// (60 s) counts as lost. While it is stuck the hook runs every 100 ms, so the
// door can end the call (time limit, the sysop's hang-up key) meanwhile.
using LinkStallHook = void (*)();
void LinkSetStallHook(LinkStallHook hook);
void LinkSetStallLimitMs(int64_t ms);   // 0 or less: the default
// From now on output is dropped unsent (the call ends on a stuck link).
void LinkDiscardOutput();
// True once the far end is known gone, found without reading a byte (for use
// while a child owns the link's input).
bool LinkPeerGone();
// Sleeps `ms`, ending early when the caller hangs up (a signal, or the link
// closing); the carrier check that follows sees it.
void LinkPause(int ms);

// Raw bytes for a child that takes over the link (protocol drivers): the
// input filter's pending bytes are discarded, output flushed.
void LinkHandOver();
void LinkTakeBack();

// Set by SIGHUP and SIGTERM (SIGPIPE is ignored: the failing write marks the
// carrier lost); the door's carrier check sees it.
extern volatile int gLinkHangupSignal;

// Installs the SIGHUP/SIGTERM handlers (and ignores SIGPIPE) without opening
// a link; LinkOpen does it too. A local-mode door calls it so a closed
// terminal still ends it through the hang-up path.
void LinkCatchSignals();
// Called from the hang-up signal handler, so async-signal-safe only: the
// child programs set it to end the one that runs.
void LinkSetHangupAction(void (*action)());
// Read end of a pipe that gets a byte for every hang-up signal (-1 before
// LinkCatchSignals); WaitForInput polls it so no signal is missed.
int LinkSignalFd();
void LinkDrainSignalFd();
