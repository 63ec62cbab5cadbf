// The copyright and trademark signs: loaded as glyphs where the terminal can
// draw them, else written out as "(c)" and "(TM)".
#include "setupui/symbols.h"

#include "platform/pcscreen.h"
#include "platform/terminal.h"

bool gSymbolsLoaded = false;

// The renderer draws cell codes 02h, 91h and 92h as the signs once loaded;
// only a UTF-8 terminal in colour text mode can show them.
void LoadSymbolGlyphs() {
  if (gScreen.textMode != 2 && gScreen.textMode != 3) return;
  if (!gTerm.present || !gTerm.renderer.utf8) return;
  TermLoadGlyphs(true);
  gSymbolsLoaded = true;
}

std::string CopyrightText() { return gSymbolsLoaded ? std::string("Copyright \x02") : std::string("Copyright (c)"); }

std::string TrademarkText() { return gSymbolsLoaded ? std::string("\x91\x92") : std::string("(TM)"); }
