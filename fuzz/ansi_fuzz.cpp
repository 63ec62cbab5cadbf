// The local ANSI interpreter and the renderer behind it: any byte stream
// drawn on the local screen keeps the cursor inside the window, and the
// screen can be painted for a UTF-8 and for an 8-bit terminal. A BEL
// beeps for a tenth of a second, so the input's BELs are made 06h bytes.
#include <string>

#include "fuzzsupport.h"
#include "kitstate.h"
#include "platform/renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ResetKit();
  gAnsi = AnsiInterpreter{};
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& c : text)
    if (c == '\a') c = '\x06';
  size_t half = size / 2;
  AnsiWrite(std::string_view(text.data(), half));
  for (size_t i = half; i < size; ++i) AnsiChar(static_cast<uint8_t>(text[i]));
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
