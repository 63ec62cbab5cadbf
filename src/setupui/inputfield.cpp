// The one-line input field: its work buffer, the character classes that
// decide which keys a field takes, insert and overwrite, scrolling past the
// field's width, F3 to undo, and the exit code that tells the screen how the
// field was left.
#include "setupui/inputfield.h"

#include <cstring>

#include "platform/keydecoder.h"
#include "platform/pcscreen.h"
#include "platform/text.h"
#include "setupui/keywait.h"
#include "setupui/screen.h"

// Edits a copy of the caller's text in a Field and hands it back when the field is left.
// InputField loops: Draw and PlaceCursor show the state, WaitKey delivers a key, and the key moves
// the cursor, changes the buffer through TypeChar or Delete, or ends the loop. Enter, Tab, Up and
// Down store the text; Esc leaves the caller's string alone. The exit code works both ways: its
// value on entry restricts the keys, its value on return tells how the field was left.
uint8_t FieldExitCode = 2;
bool FieldInsertMode = false;

namespace {

constexpr uint8_t kFill = 0xB0;
constexpr uint8_t kEditAttr = 0x1F;       // white on blue while a field is edited
constexpr int kWorkSize = 255;

constexpr uint8_t kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;
constexpr uint8_t kScanF3 = 0x3D;

// Printable characters of class 1 besides letters and digits (and of class 5).
constexpr const char kAnyPunct[] = "!\"\x9C$%^&*()_+=-][{#~@':;?/>.<,|\\ ";
constexpr const char kPathPunct[] = "!\"\x9C$%^&*()_+=-~@/.:\\";

// Positions count from 1: cursor is the position being edited, first the one shown in the leftmost
// column. work[0] is unused.
struct Field {
  int column, row, width, maxLength;
  uint8_t work[kWorkSize + 2];   // 1-based; fill after the end
  int length;
  int cursor;
  int first;
};

void Draw(const Field& f, uint8_t attr) {
  for (int i = 0; i < f.width; ++i) {
    int p = f.first + i;
    uint8_t c = p <= kWorkSize ? f.work[p] : kFill;
    // Fill cells keep only the background: 0x1F becomes 0x10, so the pattern shows black on blue.
    uint8_t a = c == kFill ? static_cast<uint8_t>(attr & 0xF0) : attr;
    PutCharAt(f.column + i, f.row, c, a);
  }
}

// With column 10, first 6 and cursor 8 the cursor lands in column 12. The shape follows the global
// FieldInsertMode, so InputField has to keep that in step with its own insertMode.
void PlaceCursor(const Field& f) {
  PcGotoXY(f.column + f.cursor - f.first, f.row);
  PcSetCursorShape(FieldInsertMode ? kCursorInsert : kCursorNormal);
}

// On the last visible column the view scrolls along: with width 10, first 1 and cursor 10 become 2
// and 11.
void MoveRight(Field& f) {
  if (f.cursor == f.first + f.width - 1) ++f.first;
  ++f.cursor;
}

// The caller must make sure that cursor is above 1; there is no check here.
void MoveLeft(Field& f) {
  if (f.cursor == f.first) --f.first;
  --f.cursor;
}

// Resets the view but not the cursor, which the caller has to set afterwards.
void Load(Field& f, const std::string& text) {
  std::memset(f.work, kFill, sizeof f.work);
  f.length = static_cast<int>(text.size() > kWorkSize ? kWorkSize : text.size());
  std::memcpy(f.work + 1, text.data(), static_cast<size_t>(f.length));
  f.first = 1;
}

std::string Text(const Field& f) { return std::string(reinterpret_cast<const char*>(f.work + 1), static_cast<size_t>(f.length)); }

void Bell() { PcWriteChar(7); }

void TypeChar(Field& f, uint8_t c, bool insertMode) {
  if (f.cursor > f.length || insertMode) {
    // A full field drops the key silently; the bell is for characters the class refuses.
    if (f.length + 1 > f.maxLength) return;
    // Opens a gap at the cursor: with length 5 and cursor 3, positions 3 to 5 move to 4 to 6. When
    // appending, zero bytes move.
    std::memmove(f.work + f.cursor + 1, f.work + f.cursor, static_cast<size_t>(f.length - f.cursor + 1));
    f.work[f.cursor] = c;
    ++f.length;
  } else {
    f.work[f.cursor] = c;
  }
  // At maxLength the cursor stays put, so further typing in overwrite mode keeps replacing the
  // last character.
  if (f.cursor < f.maxLength) MoveRight(f);
}

// Needs p from 1 to length. With length 5 and p 2, positions 3 to 5 move to 2 to 4 and position 5
// becomes fill. The cursor is left to the caller.
void Delete(Field& f, int p) {
  std::memmove(f.work + p, f.work + p + 1, static_cast<size_t>(f.length - p));
  f.work[f.length] = kFill;
  --f.length;
}

}  // namespace

bool FieldAccepts(int fieldClass, uint8_t ch) {
  // Upper case serves the test only, so "e" passes as the E of a number while InputField stores it
  // as typed.
  uint8_t c = UpperChar(ch);
  if (c == 0) return false;   // strchr would find the terminator
  bool letter = c >= 'A' && c <= 'Z';
  bool digit = c >= '0' && c <= '9';
  switch (fieldClass) {
    case kClassAny: return c != 0x60 && c != 0x7D && (letter || digit || c >= 0x7F || c < 0x20 || std::strchr(kAnyPunct, c));
    case kClassLetters: return letter;
    case kClassDigits: return digit;
    case kClassNumber: return digit || std::strchr("+-E.", c) != nullptr;
    case kClassPath: return letter || digit || std::strchr(kPathPunct, c) != nullptr;
    case kClassPhone: return digit || std::strchr("-,()", c) != nullptr;
    case kClassSigned: return digit || c == '+' || c == '-';
    default: return false;
  }
}

void InputField(int column, int row, int width, int maxLength, std::string& text, int fieldClass,
                uint8_t& exitCode, bool& insertMode, uint8_t attr) {
  if (maxLength > kWorkSize) maxLength = kWorkSize;
  if (width < 1) width = 1;
  Field f{column, row, width, maxLength, {}, 0, 0, 1};
  Load(f, text);
  f.cursor = f.length > width ? 1 : f.length + 1;
  const std::string original = text;
  FieldInsertMode = insertMode;
  // An exit code of 1 on entry turns off Backspace and the editing keys but still allows typing,
  // F3 and leaving. On entry 0, Up and Down are ignored, and Enter and Esc leave the code at 0.
  const bool allKeys = exitCode != 1;
  for (;;) {
    Draw(f, attr);
    PlaceCursor(f);
    bool extended = WaitKey();
    uint8_t k = LastKey;
    if (extended) {
      if (k == kScanF3) {
        Load(f, original);
        f.cursor = 1;
        continue;
      }
      if (k == kScanUp && exitCode != 0) {
        text = Text(f);
        exitCode = kFieldUp;
        break;
      }
      if (k == kScanDown && exitCode != 0) {
        text = Text(f);
        exitCode = kFieldDown;
        break;
      }
      if (!allKeys) continue;
      switch (k) {
        case kScanIns:
          insertMode = !insertMode;
          FieldInsertMode = insertMode;
          break;
        case kScanDel:
          if (f.length > 0 && f.cursor <= f.length) Delete(f, f.cursor);
          break;
        case kScanLeft:
          if (f.cursor > 1) MoveLeft(f);
          break;
        case kScanRight:
          if (f.cursor != f.length + 1) MoveRight(f);
          break;
        case kScanHome:
          f.first = 1;
          f.cursor = 1;
          break;
        case kScanEnd:
          // In a full field End stops on the last character, as nothing can be appended after it.
          f.cursor = f.length == f.maxLength ? f.length : f.length + 1;
          if (f.cursor < 1) f.cursor = 1;
          // Brings the cursor to the last visible column: cursor 15 in a width of 10 gives first
          // 6.
          if (f.cursor > width) f.first = f.cursor - width + 1;
          break;
        default: break;
      }
      continue;
    }
    // Unlike Down, Tab leaves the field and sets its code even when the code was 0 on entry.
    if (k == kTab) {
      text = Text(f);
      exitCode = kFieldDown;
      break;
    }
    if (k == kEnter) {
      text = Text(f);
      if (exitCode != 0) exitCode = kFieldEnter;
      break;
    }
    if (k == kEsc) {
      if (exitCode != 0) exitCode = kFieldEsc;
      break;
    }
    if (k == kBackspace) {
      if (allKeys && f.length > 0 && f.cursor > 1) {
        Delete(f, f.cursor - 1);
        // Scrolls back like Left so that the cursor stays inside the field.
        MoveLeft(f);
      }
      continue;
    }
    if (!FieldAccepts(fieldClass, k)) {
      Bell();
      continue;
    }
    TypeChar(f, k, insertMode);
  }
  PcSetCursorShape(kCursorNormal);
  Draw(f, gScreen.attr);
}

// Because both globals are passed by reference, the insert mode carries over to the next field,
// and the code one field returns is the entry code of the next unless a caller resets it.
void InputField(int column, int row, int width, int maxLength, std::string& text, int fieldClass) {
  InputField(column, row, width, maxLength, text, fieldClass, FieldExitCode, FieldInsertMode, kEditAttr);
}
