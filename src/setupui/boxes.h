// The box stack: up to ten saved rectangles, each drawn over with a frame of
// one of ten styles (5 to 9 with a drop shadow); popping puts back what it covered.
#pragma once
#include <cstdint>

constexpr int kMaxBoxes = 10;

int BoxCount();
void DrawFrame(int left, int top, int right, int bottom, int foreground, int background, int style);
// False when nothing was pushed (stack full: the message is printed).
bool PushBox(int left, int top, int right, int bottom, int foreground, int background, int style);
void PopBox();
