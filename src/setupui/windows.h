// Eleven numbered window slots (0 to 10). A screen stores the corners and the
// title of a slot, then opens and closes it by number. An open window has a
// light-cyan frame, its title right-aligned in the top edge and a shadow on its
// right and lower side; the window in the slot below it is shown inactive.
#pragma once
#include <cstdint>
#include <string>

constexpr int kWindowSlots = 11;

struct WindowRecord {
  uint8_t left = 0, top = 0, right = 0, bottom = 0;
  std::string title;
  uint8_t shadowColumn1[80] = {};   // attributes of column right + 1, by row
  uint8_t shadowColumn2[80] = {};   // attributes of column right + 2, by row
  uint8_t shadowRow[80] = {};       // attributes of row bottom + 1, by column
  bool open = false;
};

extern WindowRecord gWindows[kWindowSlots];
extern uint8_t InactiveFrameColor;

void InitWindows();
void OpenWindow(int n);
void CloseWindow(int n);
// Fills slot n and opens it.
void OpenWindowAt(int n, int left, int top, int right, int bottom, const std::string& title);
