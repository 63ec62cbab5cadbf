// The numbered window slots of the setup program: corners and title stored
// per slot, opening draws the frame, title and shadow and dims the window
// below, closing puts back what the window covered and lights the one below.
#include "setupui/windows.h"

#include "setupui/boxes.h"
#include "setupui/inputfield.h"
#include "setupui/keywait.h"
#include "setupui/screen.h"

WindowRecord gWindows[kWindowSlots];
uint8_t InactiveFrameColor = 1;

namespace {

constexpr uint8_t kActiveFrame = 11;     // light cyan on black
constexpr uint8_t kTitleAttr = 0x1E;     // yellow on blue
constexpr uint8_t kShadowAttr = 0x08;    // dark grey on black
constexpr int kWindowStyle = 4;

bool Valid(int n) { return n >= 0 && n < kWindowSlots; }

void WriteTitle(const WindowRecord& w) {
  WriteAt(w.right - static_cast<int>(w.title.size()), w.top, kTitleAttr & 0x0F, kTitleAttr >> 4, w.title);
}

// Redraws the frame of the window below in the given colour: the top edge as
// double lines (wiping the title), single-line sides, ╒╕╘╛ corners.
void RecolourFrame(const WindowRecord& w, uint8_t attr) {
  for (int col = w.left + 1; col <= w.right - 1; ++col) {
    if (attr != kActiveFrame || CharAt(col, w.top) == 0xCD) PutCharAt(col, w.top, 0xCD, attr);
    SetAttrAt(col, w.bottom, attr);
  }
  for (int row = w.top + 1; row <= w.bottom - 1; ++row) {
    PutCharAt(w.left, row, 0xB3, attr);
    PutCharAt(w.right, row, 0xB3, attr);
  }
  PutCharAt(w.left, w.top, 0xD5, attr);
  PutCharAt(w.right, w.top, 0xB8, attr);
  PutCharAt(w.left, w.bottom, 0xD4, attr);
  PutCharAt(w.right, w.bottom, 0xBE, attr);
}

bool BelowIsOpen(int n) { return n >= 1 && gWindows[n - 1].open; }

int LowerShadowEnd(const WindowRecord& w) { return w.right + 2 < 80 ? w.right + 2 : 80; }

}  // namespace

void InitWindows() {
  HideCursor();
  FieldInsertMode = false;
  FieldExitCode = 2;
  InactiveFrameColor = gMonochrome ? 3 : 1;
  for (WindowRecord& w : gWindows) w.open = false;
}

void OpenWindow(int n) {
  if (!Valid(n)) return;
  WindowRecord& w = gWindows[n];
  if (!w.open && BoxCount() >= kMaxBoxes) {
    PushBox(w.left, w.top, w.right, w.bottom, kActiveFrame, 0, kWindowStyle);  // prints the message
    return;
  }
  // The frame below goes inactive before the box saves what it covers, so the
  // new window is drawn over the inactive frame where the two overlap.
  if (BelowIsOpen(n)) RecolourFrame(gWindows[n - 1], InactiveFrameColor);
  // Opening a slot that is open already only writes its title again: saving
  // the shadow cells a second time would save the shadow itself.
  const bool reopen = w.open;
  if (!reopen) {
    if (!PushBox(w.left, w.top, w.right, w.bottom, kActiveFrame, 0, kWindowStyle)) return;
    w.open = true;
    for (int i = 0; i < 80; ++i) w.shadowColumn1[i] = w.shadowColumn2[i] = w.shadowRow[i] = 0;
  }
  if (!w.title.empty()) WriteTitle(w);
  if (reopen) return;
  if (w.right < 80) {
    for (int row = w.top + 1; row <= w.bottom; ++row) {
      w.shadowColumn1[row - 1] = AttrAt(w.right + 1, row);
      SetAttrAt(w.right + 1, row, kShadowAttr);
      if (w.right < 79) {
        w.shadowColumn2[row - 1] = AttrAt(w.right + 2, row);
        SetAttrAt(w.right + 2, row, kShadowAttr);
      }
    }
  }
  if (w.bottom < 25) {
    for (int col = w.left + 2; col <= LowerShadowEnd(w); ++col) {
      w.shadowRow[col - 1] = AttrAt(col, w.bottom + 1);
      SetAttrAt(col, w.bottom + 1, kShadowAttr);
    }
  }
}

void CloseWindow(int n) {
  if (!Valid(n) || !gWindows[n].open) return;
  WindowRecord& w = gWindows[n];
  PopBox();
  w.open = false;
  if (w.right < 80) {
    for (int row = w.top + 1; row <= w.bottom; ++row) {
      SetAttrAt(w.right + 1, row, w.shadowColumn1[row - 1] & 0x7F);
      if (w.right < 79) SetAttrAt(w.right + 2, row, w.shadowColumn2[row - 1] & 0x7F);
    }
  }
  if (w.bottom < 25)
    for (int col = w.left + 2; col <= LowerShadowEnd(w); ++col) SetAttrAt(col, w.bottom + 1, w.shadowRow[col - 1] & 0x7F);
  if (BelowIsOpen(n)) {
    const WindowRecord& below = gWindows[n - 1];
    RecolourFrame(below, kActiveFrame);
    if (!below.title.empty()) WriteTitle(below);
  }
}

void OpenWindowAt(int n, int left, int top, int right, int bottom, const std::string& title) {
  if (!Valid(n)) return;
  WindowRecord& w = gWindows[n];
  w.left = static_cast<uint8_t>(left);
  w.top = static_cast<uint8_t>(top);
  w.right = static_cast<uint8_t>(right);
  w.bottom = static_cast<uint8_t>(bottom);
  w.title = title;
  OpenWindow(n);
}
