// The local ANSI interpreter and the renderer behind it: any byte stream
// drawn on the local screen keeps the cursor inside the window, and the
// screen can be painted for a UTF-8 and for an 8-bit terminal. The same
// bytes written in pieces (the plain-text runs, the whole-sequence parse and
// its table of known sequences) leave exactly what the table's steps leave
// when they are fed one at a time, in any window and from a cursor outside
// it (the first byte picks which). A BEL beeps for a tenth of a second, so
// the input's BELs are made 06h bytes.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzzsupport.h"
#include "kitstate.h"
#include "platform/renderer.h"

namespace {

struct Picture {
  PcScreen screen;
  AnsiInterpreter ansi;
};

Picture Take() { return Picture{gScreen, gAnsi}; }

bool Same(const Picture& a, const Picture& b) {
  return a.screen.cells == b.screen.cells && a.screen.attr == b.screen.attr && a.screen.curX == b.screen.curX &&
         a.screen.curY == b.screen.curY && a.ansi.State == b.ansi.State && a.ansi.Reverse == b.ansi.Reverse &&
         a.ansi.Count == b.ansi.Count && std::memcmp(a.ansi.Params, b.ansi.Params, sizeof a.ansi.Params) == 0 &&
         a.ansi.SavedX == b.ansi.SavedX && a.ansi.SavedY == b.ansi.SavedY;
}

// The screen each run starts from, picked by the first byte: a window (the
// full screen, the door's above the status line, a narrow one) and, with
// the high bit, the cursor put outside it.
void Start(uint8_t pick) {
  static const int kWindows[][4] = {{1, 1, 80, 25}, {1, 1, 80, 24}, {5, 3, 30, 9}, {70, 20, 80, 25}};
  fuzz::ResetKit();
  gAnsi = AnsiInterpreter{};
  const int* w = kWindows[pick % 4];
  PcWindow(w[0], w[1], w[2], w[3]);
  if (pick & 0x80) PcPlaceCursor(w[0] > 1 ? 1 : 80, w[3] < 25 ? 25 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t pick = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (char& c : text)
    if (c == '\a') c = '\x06';
  size = text.size();

  // One byte at a time: the table's steps alone.
  Start(pick);
  for (char c : text) AnsiChar(static_cast<uint8_t>(c));
  Picture single = Take();

  // In pieces whose lengths the bytes themselves give, the last piece whole.
  Start(pick);
  size_t at = 0;
  for (size_t k = 0; at < size / 2; ++k) {
    size_t len = 1 + static_cast<uint8_t>(text[k]) % 40;
    len = std::min(len, size - at);
    AnsiWrite(std::string_view(text.data() + at, len));
    at += len;
  }
  AnsiWrite(std::string_view(text.data() + at, size - at));
  if (!Same(single, Take())) fuzz::Broken("pieces render otherwise than single bytes");

  // From a cursor inside the window, no byte takes it out.
  int w = gScreen.winRight - gScreen.winLeft + 1, h = gScreen.winBottom - gScreen.winTop + 1;
  if (!(pick & 0x80) && (PcWhereX() < 1 || PcWhereX() > w + 1 || PcWhereY() < 1 || PcWhereY() > h))
    fuzz::Broken("cursor outside the window");
  static Renderer r8, r16;
  r8.utf8 = false;
  r8.valid = false;
  r16.valid = (size & 1) != 0;  // a repaint from what was shown, or a full one
  (void)RenderDiff(r8);
  (void)RenderDiff(r16);
  return 0;
}
