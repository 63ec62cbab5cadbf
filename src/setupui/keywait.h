// The key wait of the setup program with its screen saver, the key reading
// in DOS fashion (an extended key is a zero followed by its scan code), the
// three cursor shapes, the frame clock and the time text.
#pragma once
#include <cstdint>
#include <string>

extern uint8_t LastKey;            // the key WaitKey read last (scan code for an extended key)
extern int gIdleLimit;             // seconds without a key before the saver starts
extern bool gSaverEnabled;

// Set-up before InitWindows: idle limit 120, saver on.
void InitKeyWait();
// Waits for a key (screen saver meanwhile); true for an extended key.
bool WaitKey();
// A character (or the pending second half of an extended key) is waiting.
bool KeyPressed();
// Reads one character straight from the keyboard, as the setup's menus and
// screens do (no screen saver: that belongs to the field's WaitKey). An
// extended key gives 0 and leaves its scan code to be read next.
uint8_t ReadKeyChar();
// Reads one whole key the same way: the character, or the scan code of an
// extended key (so "H", "P" and ";" read like Up, Down and F1).
uint8_t ReadKeyCode();

void SetNormalCursor();
void SetInsertCursor();
void HideCursor();

// "hh:mm:ss" of the local clock.
std::string TimeText();

// Blocks until the next frame of the 60 Hz frame clock (the vertical retrace).
void WaitRetrace();

// Screen saver internals, exposed for tests.
struct ScreenSaverState {
  int counter = 0;
  int lastSecond = -1;
  int clockColumn = 1, clockRow = 1;
};
extern ScreenSaverState gSaver;
void ResetScreenSaver();
void ScreenSaverStep(int limit);
