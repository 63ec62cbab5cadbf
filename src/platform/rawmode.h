// Raw mode for a tty, the one setting that the caller link, the sysop's
// terminal and orvelmon's attached view all use.
#pragma once
#include <termios.h>

// Terminal settings for raw mode: no echo, no line editing, no signal keys,
// no flow control, no CR/LF translation, 8 bits, one byte at a time.
void MakeRawMode(termios& t);
