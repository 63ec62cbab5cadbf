// The door's screens are rows of exactly 80 columns that rely on the caller's
// terminal wrapping at column 80. On a caller whose screen is wider (or
// narrower), every full 80-column row is ended explicitly instead.
#pragma once
#include <cstdint>
#include <string>

struct RowEnder {
  int col = 1;            // where the caller's next character lands; 81: the row is full
  int savedCol = 1;       // ESC[s
  int esc = 0;            // 0 text, 1 after ESC, 2 inside ESC [
  std::string params;     // parameter bytes of the sequence being read
};

// Appends byte `b` to `out`, preceded by CR LF when it would print past a
// full 80-column row; follows CR, BS, TAB and the cursor sequences.
void RowEndsFeed(RowEnder& r, uint8_t b, std::string& out);
// Forgets the position (a clear and home follows, or the width changed).
void RowEndsReset(RowEnder& r);
