// Cell access on the PC text screen for the setup program: write a text in a
// colour, read one cell, fill a rectangle, save and restore the whole screen.
#pragma once
#include <cstdint>
#include <string_view>

extern bool gMonochrome;     // the video mode is 7 (never on Linux: colour mode 3)

void DetectScreen();
// Writes the text from (column, row) on in background*16+foreground; a text
// running past column 80 continues on the next row. The cursor does not move.
void WriteAt(int column, int row, int foreground, int background, std::string_view text);
uint8_t CharAt(int column, int row);
uint8_t AttrAt(int column, int row);
// Recolours one cell, keeping its character.
void SetAttrAt(int column, int row, uint8_t attr);
void PutCharAt(int column, int row, uint8_t ch, uint8_t attr);
// Blanks in the colour, columns left to min(right, 80).
void FillBox(int left, int top, int right, int bottom, int foreground, int background);
// Ten save slots (1 to 10) of all 2000 cells; one shared saved cursor position.
void SaveScreen(int slot);
void RestoreScreen(int slot);
