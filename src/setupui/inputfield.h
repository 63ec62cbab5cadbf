// The one-line text field in which every typed setting is edited: eight
// character classes, insert/overwrite, horizontal scrolling, F3 to undo.
#pragma once
#include <cstdint>
#include <string>

// Exit codes in FieldExitCode.
constexpr uint8_t kFieldEnter = 3, kFieldEsc = 4, kFieldUp = 5, kFieldDown = 6;

// Field classes.
enum FieldClass : int {
  kClassNone = 0,
  kClassAny = 1,
  kClassLetters = 2,
  kClassDigits = 3,
  kClassNumber = 4,
  kClassPath = 5,
  kClassPhone = 6,
  kClassSigned = 7,
};

extern uint8_t FieldExitCode;
extern bool FieldInsertMode;

// True when the class accepts the character (tested in its upper-case form).
bool FieldAccepts(int fieldClass, uint8_t ch);
void InputField(int column, int row, int width, int maxLength, std::string& text, int fieldClass,
                uint8_t& exitCode, bool& insertMode, uint8_t attr);
// The usual call of the setup screens: the shared exit code and insert mode.
void InputField(int column, int row, int width, int maxLength, std::string& text, int fieldClass);
