// Plays an ANSI/ASCII screen file: raw to the caller, rendered locally, with
// the control codes for waits and the caller's data. The local interpreter's
// scan over the file also finds the control codes.
#include "doorkit/showfile.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "doorkit/ansi.h"
#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "doorkit/fossil.h"
#include "platform/dosfile.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/text.h"

namespace {
constexpr uint8_t kCtrlA = 1, kCtrlF = 6, kCtrlK = 11, kCtrlW = 23;
constexpr size_t kBlockSize = 10;      // keys are checked after every block of this size
constexpr size_t kReadSize = 65536;    // the file is read in larger pieces underneath (fewer reads)

// The caller data a control-code pair stands for; false when the pair is unknown.
bool ControlText(uint8_t code, uint8_t letter, std::string& out) {
  switch (code == kCtrlF ? UpperChar(letter) : 0) {
    case 'A': out = gDrop.UserFullName; return true;
    case 'B': out = gDrop.UserLocation; return true;
    case 'O': out = IntToStr(gDrop.DropSecurity); return true;
    case 'W': out = gDrop.UserFirstName; return true;
    default: break;
  }
  switch (code == kCtrlK ? UpperChar(letter) : 0) {
    case 'O': out = IntToStr(gDoor.TimeLeft); return true;
    case 'R': out = IntToStr(gDrop.DropBaud); return true;
    default: break;
  }
  return false;
}

// Opens the .ANS (with ANSI) or .ASC file; `tried` gets the last name tried.
bool OpenScreenFile(const std::string& name, DosFile& f, std::string& tried) {
  std::string base = StripExtension(name);
  tried = base + (gDoor.Ansi ? ".ANS" : ".ASC");
  if (DosOpenRead(f, tried)) return true;
  if (!gDoor.Ansi) return false;
  tried = base + ".ASC";
  return DosOpenRead(f, tried);
}

// The control codes as a set of bytes below 32, for the interpreter to stop at.
constexpr uint32_t kControlCodes = (1u << kCtrlA) | (1u << kCtrlF) | (1u << kCtrlK) | (1u << kCtrlW);

// Plays the ordinary bytes at the start of s, up to the first control code:
// one scan renders them locally, then they go to the caller as they are.
// Returns how many there were.
size_t PlayOrdinary(std::string_view s) {
  size_t n = AnsiWriteUntil(s, kControlCodes);
  if (n > 0 && gDoor.Remote) {
    CheckCarrierFor(static_cast<unsigned>(n));
    SendToCaller(s.substr(0, n));
  }
  return n;
}

// One byte of the file: a control code, the letter after one, or shown.
void PlayByte(uint8_t b, uint8_t& pendingCode) {
  char c = static_cast<char>(b);
  if (pendingCode != 0) {
    std::string text;
    if (ControlText(pendingCode, b, text))
      WriteAnsi(text);
    else
      WriteAnsi(std::string_view(&c, 1));
    pendingCode = 0;
  } else if (b == kCtrlA) {
    gDoor.CtrlASeen = true;
    WaitForEnter();
  } else if (b == kCtrlW) {
    WaitSeconds(1);
  } else if (b == kCtrlF || b == kCtrlK) {
    pendingCode = b;
  } else {
    WriteAnsi(std::string_view(&c, 1));
  }
}

// The key check after a block: a key in the stop set ends the display.
bool StopKeyPressed(const KeySet& stopKeys, uint8_t& key) {
  if (!KeyAvailable()) return false;
  uint8_t k = UpperChar(GetKey());
  if (!stopKeys.test(k)) return false;
  key = k;
  return true;
}
}  // namespace

void ShowFile(const std::string& name, const KeySet& stopKeys, uint8_t& key) {
  if (name.empty()) return;
  DosFile f;
  std::string tried;
  if (!OpenScreenFile(name, f, tried)) {
    PcWrite("Error: " + tried + " not found");
    PcWrite("\r\n");
    return;
  }
  std::string buf(kReadSize, '\0');
  uint8_t pendingCode = 0;   // a Ctrl-F or Ctrl-K whose letter is the next byte
  size_t inBlock = 0;        // bytes of the current 10-byte block played so far
  bool stop = false;
  while (!stop) {
    size_t have = DosRead(f, buf.data(), buf.size());
    if (have == 0) {
      // The last, shorter block still gets its key check.
      if (inBlock > 0) stop = StopKeyPressed(stopKeys, key);
      break;
    }
    size_t pos = 0;
    while (pos < have && !stop) {
      // Ordinary bytes go out in one piece: up to the block's end, and over
      // as many further blocks as their key checks would find nothing.
      size_t limit = std::min(have, pos + (kBlockSize - inBlock) + QuietKeyChecks() * kBlockSize);
      size_t run = pendingCode == 0 ? pos + PlayOrdinary(std::string_view(&buf[pos], limit - pos)) : pos;
      if (run == pos) {
        PlayByte(static_cast<uint8_t>(buf[pos]), pendingCode);
        ++run;
      }
      size_t played = inBlock + (run - pos);
      pos = run;
      size_t blocks = played / kBlockSize;
      inBlock = played % kBlockSize;
      if (blocks > 0) {
        SkipKeyChecks(static_cast<unsigned>(blocks - 1));
        stop = StopKeyPressed(stopKeys, key);
      }
    }
  }
  DosClose(f);
}
