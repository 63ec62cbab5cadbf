// The batch's steps that are not in line: a scroll and glyphs that wrap.
#include "platform/pcbatch.h"

PcCell* PcBatchScrollUp(uint8_t attr) {
  gScreen.attr = attr;   // the new row is blanked in the batch's attribute
  PcScrollUp();
  return gScreen.cells[gScreen.winBottom - 1];
}

PcBatch PcBatchWrapGlyphs(PcBatch b, const char* p, size_t k) {
  for (;;) {
    size_t room = static_cast<size_t>(b.right - b.x + 1);
    if (k < room) {
      PcStoreRun(b.row + (b.x - 1), p, k, b.attr);
      b.x += static_cast<int>(k);
      return b;
    }
    PcStoreRun(b.row + (b.x - 1), p, room, b.attr);
    p += room;
    k -= room;
    PcBatchReturn(b);
    PcBatchLineFeed(b);
    if (k == 0) return b;
  }
}
