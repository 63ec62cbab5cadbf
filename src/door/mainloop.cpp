// The main menu loop: one key per pass, compared with the configured hot keys
// in a fixed order; and the two ways out, quit and log off.
#include "door/mainloop.h"

#include <string>

#include "config/config.h"
#include "config/log.h"
#include "door/doorapp.h"
#include "door/editor.h"
#include "door/help.h"
#include "door/menu.h"
#include "door/paging.h"
#include "door/reading.h"
#include "door/upload.h"
#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "doorkit/keys.h"
#include "doorkit/statusline.h"
#include "platform/clock.h"
#include "platform/pcscreen.h"
#include "platform/text.h"
#include "sysopmail/sysopmessage.h"

namespace {

constexpr uint8_t kEnter = 13;

// A configured key text matches the upper-cased key; an empty text never does.
template <size_t N>
bool IsKey(const std::string& k, const PString<N>& configured) {
  return !configured.IsEmpty() && configured.Text() == k;
}

void PageOutsideHours() {
  WriteLog("  User tried to page sysop outside paging hours");
  ClearScreen();
  SetColor(12, 0);
  WriteLine("Sysop Is not available at this moment");
  WriteEnterPrompt();
  WriteLine("");
  WaitForEnter();
}

// Runs every function whose key equals k, in the fixed order. An upload
// turns k into ENTER so no later test of the pass matches.
void Dispatch(std::string& k) {
  if (IsKey(k, gConfig.PageKey)) {
    if (InPagingHours())
      PageSysop(gConfig.PageDuration());
    else
      PageOutsideHours();
    ShowMenu();
  }
  if (IsKey(k, gConfig.WriteKey)) {
    for (std::string& line : gMessageLines) line.clear();
    WriteLog("  User Wants to write new message");
    EditMessage();
    ShowMenu();
  }
  if (IsKey(k, gConfig.ReadKey)) {
    WriteLog("  User Reads current message");
    gDoor.CtrlASeen = false;
    ShowCurrentMessage();
    gDoor.CtrlASeen = false;
    ClearScreen();
    ShowMenu();
  }
  if (gConfig.UploadEnabled && IsKey(k, gConfig.UploadKey)) {
    UploadMessage();
    k = std::string(1, static_cast<char>(kEnter));
    WaitSeconds(1);
    ShowMenu();
  }
  if (IsKey(k, gConfig.InfoKey)) {
    WriteLog("  User Looks at Program info");
    ShowDoorInfo();
    ShowMenu();
  }
  if (IsKey(k, gConfig.LogoffKey)) LogOff();
  if (IsKey(k, gConfig.HelpKey)) {
    WriteLog("  User viewed Help");
    ShowHelp();
    ShowMenu();
  }
  if (IsKey(k, gConfig.SysopMessageKey)) {
    PcClrScr();
    SendMessageToSysop(gDrop.UserFullName, gDrop.SysopFullName, gConfig.MsgBasePath.Text(),
                       gConfig.OriginLine.Text(), gConfig.FromAddress.Text(), gConfig.ToAddress.Text(),
                       gConfig.MsgBaseType, gConfig.MsgBaseArea);
    ShowMenu();
  }
}

}  // namespace

int IdleWaitMs(const LocalDateTime& now) {
  int ms = (59 - now.second) * 1000 + (100 - now.hundredths) * 10;
  if (ms < 1) ms = 1;
  return ms < kIdleWaitMaxMs ? ms : kIdleWaitMaxMs;
}

void RunMainMenu() {
  for (;;) {
    CheckTimeLimit();
    // A pass without a key runs nothing: a blank hot key must not fire on
    // every idle pass, and an idle pass blocks instead of spinning.
    if (!KeyAvailable()) {
      WaitForKeyEvent(IdleWaitMs(ClockNow()));
      continue;
    }
    uint8_t key = GetKey();
    if (key == 0) continue;   // a cursor or status key, already handled
    if (key == kEnter) {
      ClearScreen();
      ShowMenu();
    }
    std::string k(1, static_cast<char>(UpperChar(key)));
    Dispatch(k);
    if (IsKey(k, gConfig.QuitKey)) return;
  }
}

void QuitDoor() {
  SetColor(7, 0);
  ShowStatusLine(10);
  WriteLog("\xFE User Leaves ORVEL");
  PcWindow(1, 1, kScreenCols, kScreenRows);
  PcClrScr();
  ClearScreen();
  GotoXY(1, 1);
  SetColor(11, 0);
  WriteStr("Thanks for using-");
  SetColor(2, 0);
  WriteStr(std::string(" ") + kProgramTitle);
  GotoXY(1, 2);
  SetColor(7, 0);
  WriteStr("Going back to:");
  SetColor(9, 0);
  WriteStr(gDrop.SystemName);
  EndDoor(0);
}

void LogOff() {
  gDoor.CtrlASeen = true;
  WriteLog("  User Logged off from ORVEL");
  ShowCurrentMessage();
  WaitSeconds(1);
  // A message of full 80-column rows leaves the VT100 family's cursor at the
  // end of its last row and a DOS terminal's on the next: put both where the
  // local screen has it before the goodbye lines.
  GotoXY(WhereX(), WhereY());
  WriteLine("");
  SetColor(11, 0);
  WriteStr("Thanks for using-");
  SetColor(2, 0);
  WriteLine(kProgramTitle);
  SetColor(7, 0);
  WriteStr("Going back to:");
  SetColor(9, 0);
  WriteLine(gDrop.SystemName);
  HangUp();
}
