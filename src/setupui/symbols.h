// The copyright and trademark signs: loadable glyphs on a terminal that can
// draw them (UTF-8), plain text otherwise.
#pragma once
#include <string>

extern bool gSymbolsLoaded;

void LoadSymbolGlyphs();
std::string CopyrightText();   // "Copyright " + 02h, or "Copyright (c)"
std::string TrademarkText();   // 91h 92h, or "(TM)"
