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
void LinkSend(uint8_t b);            // buffered transmit
void LinkSendStr(std::string_view s);
void LinkFlush();                    // blocking write of the buffer; a failure marks the carrier lost
bool LinkDataWaiting();              // a received byte is ready (non-blocking; flushes output first)
uint8_t LinkReceive();               // next received byte; 0 when none waits
void LinkDropDtr();                  // hang up: DTR low on a serial line, shutdown a socket, close a pty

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
// Read end of a pipe that gets a byte for every hang-up signal (-1 before
// LinkCatchSignals); WaitForInput polls it so no signal is missed.
int LinkSignalFd();
void LinkDrainSignalFd();
