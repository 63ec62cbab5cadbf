// The box stack behind the setup program's pop-ups: each pushed box keeps the
// cells it covers, draws one of the frame styles over them (with a shadow for
// the higher styles) and gives the cells back when it is popped.
#include "setupui/boxes.h"

#include <new>
#include <vector>

#include "platform/pcscreen.h"
#include "setupui/screen.h"

namespace {

// Works as a last-in, first-out stack of covered screen cells. PushBox settles which rectangle to
// save, copies its cells into gBoxes, and only then calls DrawFrame and darkens the shadow. PopBox
// writes the newest copy back and drops it, so overlapping boxes have to be popped in the reverse
// order of pushing. Corners are 1-based and inclusive.
struct FrameChars {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

constexpr FrameChars kFrames[5] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
};

constexpr const char* kTooManyBoxes = "\amax windows exceeded\r\n";
constexpr const char* kNoMemory = "no memory available\r\n";

struct Box {
  int left, top, right, bottom;
  std::vector<PcCell> cells;
};

std::vector<Box> gBoxes;

// Styles 5 to 9 reuse the glyphs of 0 to 4: style 7 gives 7 % 5 = 2, the double-line frame. From
// 10 up the style is itself the character code for the whole frame, and negative styles count as
// 0.
FrameChars FrameOf(int style) {
  if (style >= 10) {
    uint8_t c = static_cast<uint8_t>(style);
    return {c, c, c, c, c, c};
  }
  return kFrames[(style < 0 ? 0 : style) % 5];
}

// An edge of n characters; one longer than the screen is drawn as one character.
void Edge(int column, int row, int n, uint8_t ch, uint8_t attr) {
  if (n > kScreenCols) n = 1;
  for (int i = 0; i < n; ++i) PutCharAt(column + i, row, ch, attr);
}

int Clip(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

int BoxCount() { return static_cast<int>(gBoxes.size()); }

void DrawFrame(int left, int top, int right, int bottom, int foreground, int background, int style) {
  FrameChars f = FrameOf(style);
  uint8_t attr = static_cast<uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
  PutCharAt(left, top, f.topLeft, attr);
  Edge(left + 1, top, right - left - 1, f.horizontal, attr);
  PutCharAt(right, top, f.topRight, attr);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    PutCharAt(left, row, f.vertical, attr);
    PutCharAt(right, row, f.vertical, attr);
  }
  PutCharAt(left, bottom, f.bottomLeft, attr);
  Edge(left + 1, bottom, right - left - 1, f.horizontal, attr);
  PutCharAt(right, bottom, f.bottomRight, attr);
  FillBox(left + 1, top + 1, right - 1, bottom - 1, foreground, background);
}

bool PushBox(int left, int top, int right, int bottom, int foreground, int background, int style) {
  if (BoxCount() >= kMaxBoxes) {
    PcWrite(kTooManyBoxes);
    return false;
  }
  // The shadow lies to the left and below: it needs columns left - 2 and left - 1 and row bottom +
  // 1, so left must be at least 3 and bottom at most 24.
  bool shadow = style >= 5 && style <= 9 && left >= 3 && bottom <= 24;
  // Shadow cells are saved too: a shadowed box over columns 10 to 30 and rows 5 to 8 saves columns
  // 8 to 30 and rows 5 to 9.
  Box box{shadow ? left - 2 : left, top, right, shadow ? bottom + 1 : bottom, {}};
  // The saved rectangle stays on the screen.
  box.left = Clip(box.left, 1, kScreenCols);
  // The clipped left is the lower bound here, which keeps the width at 1 or more and the cell
  // count below positive.
  box.right = Clip(box.right, box.left, kScreenCols);
  box.top = Clip(box.top, 1, kScreenRows);
  box.bottom = Clip(box.bottom, box.top, kScreenRows);
  try {
    box.cells.reserve(static_cast<size_t>((box.right - box.left + 1) * (box.bottom - box.top + 1)));
    for (int row = box.top; row <= box.bottom; ++row)
      for (int col = box.left; col <= box.right; ++col) box.cells.push_back(PcGetCell(col, row));
    // Pushed before anything is drawn, so running out of memory leaves both screen and stack as
    // they were.
    gBoxes.push_back(std::move(box));
  } catch (const std::bad_alloc&) {
    PcWrite(kNoMemory);
    return false;
  }
  DrawFrame(left, top, right, bottom, foreground, background, style);
  if (shadow) {
    for (int row = top + 1; row <= bottom + 1; ++row) {
      SetAttrAt(left - 2, row, 0x07);
      SetAttrAt(left - 1, row, 0x07);
    }
    for (int col = left - 1; col <= right - 2; ++col) SetAttrAt(col, bottom + 1, 0x07);
  }
  return true;
}

void PopBox() {
  if (gBoxes.empty()) return;
  Box& box = gBoxes.back();
  size_t i = 0;
  // Must walk row by row as PushBox did, since i simply counts through the saved cells.
  for (int row = box.top; row <= box.bottom; ++row)
    for (int col = box.left; col <= box.right; ++col, ++i) PcPutCell(col, row, box.cells[i].ch, box.cells[i].attr);
  gBoxes.pop_back();
}
