// Paging the sysop: the paging hours, the reason, the beeping wait for the
// sysop's answer, and the chat when he takes it.
#include "door/paging.h"

#include <string>
#include <string_view>

#include "config/config.h"
#include "config/log.h"
#include "door/doorapp.h"
#include "doorkit/callrecord.h"
#include "doorkit/chat.h"
#include "doorkit/console.h"
#include "doorkit/keys.h"
#include "doorkit/nodestatus.h"
#include "doorkit/statusline.h"
#include "platform/clock.h"
#include "platform/keydecoder.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"

namespace {

constexpr std::string_view kReasonPrompt = "Reason for Chat :";
constexpr std::string_view kTooShort = "Reason to short for me to answer!!";
constexpr int kTooShortPadding = 29;
constexpr std::string_view kSysopHint = "Press C to Chat or A to Abort";
constexpr std::string_view kNotAvailable = "Sysop is currently not available";
constexpr std::string_view kPaging = "Paging the Sysop..";

constexpr std::string_view kLogRequest = "  User want to chat with sysop";
constexpr std::string_view kLogReason = "  Reason:";
constexpr std::string_view kLogChats = "  Sysop Chats with user";
constexpr std::string_view kLogChatEnded = "  Sysop Ended Chat";
constexpr std::string_view kLogSysopAborts = "  Sysop Aborts chat-request";
constexpr std::string_view kLogUserAborts = "  User Aborts chat-request";

constexpr uint8_t kReasonMax = 40;
constexpr int kReasonRow = 5, kReasonColumn = 18;
constexpr int kHintColumn = 3, kHintRow = 10;
constexpr int kPagingColumn = 10, kPagingRow = 6;
constexpr int kHighToneHz = 700, kLowToneHz = 400, kToneMs = 500;

// "Press [ENTER] to continue" as a line, then the wait.
void PressEnter() {
  WriteEnterPrompt();
  WriteLine("");
  WaitForEnter();
}

// The hint for the sysop, on the local screen only.
void ShowSysopHint() {
  PcGotoXY(kHintColumn, kHintRow);
  PcTextAttr(12);
  PcWrite(kSysopHint);
  PcWrite("\r\n");
}

// One two-tone beep of about one second. The delays flush the output first,
// so the dot just written reaches the caller at once.
void TwoToneBeep() {
  DelayMs(0);
  TermBeep(kHighToneHz, kToneMs);
  TermBeep(kLowToneHz, kToneMs);
}

// The beeping wait for the sysop's C or A, or the caller's space. Duration 0
// makes a single pass, as 1 does.
void PageLoop(unsigned duration) {
  unsigned count = duration;
  do {
    if (count > 0) --count;
    WriteStr(".");
    TwoToneBeep();
    if (TermKeyWaiting()) {
      PcKey k = TermReadKey();
      if (k.ch == 'C' || k.ch == 'c') {
        WriteLog(std::string(kLogChats));
        NodeStatusPageWaiting(false);  // answered: the chat is no waiting page
        SysopChat(gDoor.Ansi);
        WriteLog(std::string(kLogChatEnded));
        return;
      }
      if (k.ch == 'A' || k.ch == 'a') {
        WriteLog(std::string(kLogSysopAborts));
        return;
      }
      // The away switch is a state, like Scroll Lock: it changes here too,
      // for the next page; this one goes on.
      if (k.ch == 0 && k.scan == kScanAltA) TermToggleAway();
    } else if (KeyAvailable()) {
      if (GetKey() == ' ') {
        WriteLog(std::string(kLogUserAborts));
        return;
      }
    }
  } while (count > 0);
}

}  // namespace

bool InPagingHours() {
  LocalDateTime t = ClockNow();
  int now = t.hour * 60 + t.minute;
  int start = gConfig.PageStartHour * 60 + gConfig.PageStartMinute;
  int end = gConfig.PageEndHour * 60 + gConfig.PageEndMinute;
  return start <= now && now <= end;    // no wrap past midnight
}

void PageSysop(unsigned duration) {
  bool sysopAway = TermScrollLock();

  ClearScreen();
  SetColor(11, 0);
  GotoXY(1, kReasonRow);
  WriteStr(kReasonPrompt);
  SetColor(7, 1);
  WriteStr(Replicate(static_cast<char>(0xB0), kReasonMax));
  GotoXY(kReasonColumn, kReasonRow);
  SetColor(15, 0);
  InputText(gDoor.ChatReason, kReasonMax);

  if (gDoor.ChatReason.empty()) {
    SetColor(12, 0);
    GotoXY(1, kReasonRow);
    WriteLine(std::string(kTooShort) + std::string(kTooShortPadding, ' '));
    PressEnter();
    return;
  }

  WriteLog(std::string(kLogRequest));
  WriteLog(std::string(kLogReason) + gDoor.ChatReason);
  ShowSysopHint();
  SetColor(14, 0);
  GotoXY(kPagingColumn, kPagingRow);
  gDrop.ChatRequested = true;
  ShowStatusLine(gDoor.StatusPage);

  if (sysopAway) {
    SetColor(12, 0);
    WriteLine(kNotAvailable);
    PressEnter();
    return;
  }
  WriteStr(kPaging);
  NodeStatusPageWaiting(true);
  PageLoop(duration);
  NodeStatusPageWaiting(false);
}
