// Column tracking of the bytes sent to the caller, for a link whose width is
// not 80: the same picture as an 80-column terminal, row for row.
#include "doorkit/rowends.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kRowColumns = 80;
constexpr int kFull = kRowColumns + 1;
constexpr uint8_t kEsc = 27, kCr = 13, kBs = 8, kTab = 9;
constexpr size_t kMaxParams = 32;   // longer is no cursor sequence of ours

// The n-th (0-based) numeric parameter of a CSI sequence, `def` when absent or 0.
int Param(const std::string& params, int n, int def) {
  size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = params.find(';', pos);
    if (pos == std::string::npos) return def;
    ++pos;
  }
  int v = std::atoi(params.c_str() + pos);
  return v > 0 ? v : def;
}

// A complete ESC [ params final: its effect on the column.
void CursorSequence(RowEnder& r, uint8_t final) {
  int col = std::min(r.col, kRowColumns);
  switch (final) {
    case 'H': case 'f': r.col = std::clamp(Param(r.params, 1, 1), 1, kRowColumns); break;
    case 'G': r.col = std::clamp(Param(r.params, 0, 1), 1, kRowColumns); break;
    case 'C': r.col = std::min(col + Param(r.params, 0, 1), kRowColumns); break;
    case 'D': r.col = std::max(col - Param(r.params, 0, 1), 1); break;
    case 's': r.savedCol = r.col; break;
    case 'u': r.col = r.savedCol; break;
    default: break;   // colours, erasing, up and down keep the column
  }
}

}  // namespace

void RowEndsReset(RowEnder& r) { r = RowEnder{}; }

void RowEndsFeed(RowEnder& r, uint8_t b, std::string& out) {
  if (r.esc == 1) {
    r.esc = b == '[' ? 2 : 0;
    r.params.clear();
    out.push_back(static_cast<char>(b));
    return;
  }
  if (r.esc == 2) {
    out.push_back(static_cast<char>(b));
    if (b >= 0x40 && b <= 0x7E) {
      CursorSequence(r, b);
      r.esc = 0;
    } else if (b < 0x20 || r.params.size() >= kMaxParams) {
      r.esc = 0;
    } else {
      r.params.push_back(static_cast<char>(b));
    }
    return;
  }
  switch (b) {
    case kEsc: r.esc = 1; break;
    case kCr: r.col = 1; break;
    case kBs: r.col = std::max(std::min(r.col, kRowColumns) - 1, 1); break;
    case kTab: r.col = std::min((std::min(r.col, kRowColumns) - 1) / 8 * 8 + 9, kRowColumns); break;
    default:
      if (b < 0x20) break;   // LF, BEL and other controls keep the column
      if (r.col >= kFull) {
        out += "\r\n";
        r.col = 1;
      }
      ++r.col;
      break;
  }
  out.push_back(static_cast<char>(b));
}
