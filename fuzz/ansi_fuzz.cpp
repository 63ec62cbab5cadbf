// The local ANSI interpreter and the renderer behind it: any byte stream
// drawn on the local screen keeps the cursor inside the window, and the
// screen can be painted for a UTF-8 and for an 8-bit terminal. The same
// bytes written in pieces (the plain-text runs, the whole-sequence parse and
// its table of known sequences) leave exactly what the table's steps leave
// when they are fed one at a time. A BEL beeps for a tenth of a second, so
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& c : text)
    if (c == '\a') c = '\x06';

  // One byte at a time: the table's steps alone.
  fuzz::ResetKit();
  gAnsi = AnsiInterpreter{};
  for (char c : text) AnsiChar(static_cast<uint8_t>(c));
  Picture single = Take();

  // In pieces whose lengths the bytes themselves give, the last piece whole.
  fuzz::ResetKit();
  gAnsi = AnsiInterpreter{};
  size_t at = 0;
  for (size_t k = 0; at < size / 2; ++k) {
    size_t len = 1 + static_cast<uint8_t>(text[k]) % 40;
    len = std::min(len, size - at);
    AnsiWrite(std::string_view(text.data() + at, len));
    at += len;
  }
  AnsiWrite(std::string_view(text.data() + at, size - at));
  if (!Same(single, Take())) fuzz::Broken("pieces render otherwise than single bytes");

  int w = gScreen.winRight - gScreen.winLeft + 1, h = gScreen.winBottom - gScreen.winTop + 1;
  if (PcWhereX() < 1 || PcWhereX() > w + 1 || PcWhereY() < 1 || PcWhereY() > h)
    fuzz::Broken("cursor outside the window");
  static Renderer r8, r16;
  r8.utf8 = false;
  r8.valid = false;
  r16.valid = (size & 1) != 0;  // a repaint from what was shown, or a full one
  (void)RenderDiff(r8);
  (void)RenderDiff(r16);
  return 0;
}
