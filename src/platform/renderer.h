// The renderer: paints the PC screen onto a terminal (CP437 as UTF-8, SGR
// colours, only the cells that changed), for the sysop's terminal and an
// attached viewer alike.
#pragma once
#include <cstdint>
#include <string>

#include "platform/pcscreen.h"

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
