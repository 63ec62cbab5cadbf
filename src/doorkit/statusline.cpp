// The sysop's status line on row 25: ten pages about the call, drawn on the
// local screen only.
#include "doorkit/statusline.h"

#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "platform/pcscreen.h"

namespace {
constexpr size_t kPageWidth = 79;
constexpr int kStatusRow = 25;
constexpr int kChatColumn = 74;
constexpr uint8_t kStatusAttr = 0x30;        // black on cyan
constexpr uint8_t kBlankAttr = 0x00;         // black on black (page 10)
constexpr uint8_t kChatAttr = 0x80 | 0x30;   // blinking black on cyan
constexpr const char* kBar = "\xB3";
constexpr const char* kCreditLine = " ORVEL door kit 3.2 for Linux: the caller on the BBS link, sysop at the console";
constexpr const char* kPage8 = " ALT:  (C)Chat  (J)Shell to dos  (H)Hangup           PgUp  Inc time";
// The sysop-away switch (Alt-A) is named where the row has room for it.
constexpr const char* kPage8Away = "   (A)Away";
constexpr const char* kPage9 = " ALT:  F1-F9 Help Functions   F10 Blank Status       PgDwn Dec time ";

std::string U16(int v) { return IntToStr(static_cast<uint16_t>(v)); }
}  // namespace

std::string StatusPageText(int page) {
  std::string t;
  switch (page) {
    case 1:
      t = gDoor.UserName + " of " + gDoor.Location + " at " + IntToStr(gDoor.Baud) + " Bps" + kBar +
          "Security: " + U16(gDoor.Security) + kBar + "Time: " + U16(gDoor.TimeLeft) + " mins" + kBar +
          (gDoor.Ansi ? "[ANSI]" : "");
      break;
    case 2: t = "Sysop Name : " + gDrop.SysopFullName + kBar + "Sysop of   : " + gDrop.SystemName; break;
    case 3: t = "Reason fo chat :" + gDoor.ChatReason; break;
    case 4: t = gDoor.StatusTitle; break;
    case 5: t = gDoor.StatusNote; break;
    case 6: t = kCreditLine; break;
    case 8: t = std::string(kPage8) + kPage8Away; break;
    case 9: t = kPage9; break;
    default: break;
  }
  t.resize(kPageWidth, ' ');
  return t;
}

void ShowStatusLine(int page) {
  std::string text = StatusPageText(page);
  gDoor.StatusPage = static_cast<uint8_t>(page);
  int x = PcWhereX(), y = PcWhereY();
  uint8_t foundAttr = gScreen.attr;
  PcTextAttr(page == 10 ? kBlankAttr : kStatusAttr);
  PcWindow(1, kStatusRow, kScreenCols, kStatusRow);
  // The line end scrolls the one-row window, clearing it in the new colour.
  PcWrite(text);
  PcWrite("\r\n");
  PcWrite(text);
  if (page == 1 && gDrop.ChatRequested) {
    PcTextAttr(kChatAttr);
    PcGotoXY(kChatColumn, 1);
    PcWrite("(CHAT)");
  }
  PcWindow(1, 1, kScreenCols, kStatusRow - 1);
  SetForeground(gDoor.SavedFg);
  SetBackground(gDoor.SavedBg);
  // The local colour stays what it was, also when SetForeground does nothing.
  PcTextAttr(foundAttr);
  GotoXY(x, y);
}
