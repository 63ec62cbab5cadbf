// The batch's steps that are not in line: a scroll and glyphs that wrap.
#include "platform/pcbatch.h"

PcCell* PcBatchScrollUp(uint8_t attr) {
  gScreen.attr = attr;   // the new row is blanked in the batch's attribute
  // The batch marks the screen changed when it closes.
  if (PcWholeScreenWindow()) return PcScrollScreenUp();
  PcScrollUp();
  return gScreen.cells[gScreen.winBottom - 1];
}

PcBatch PcBatchWrapGlyphs(PcBatch b, const char* p, size_t k) { return PcBatchWrap<false>(b, p, k); }
