// The sysop's hot keys: hang up, shell, more or less time, the away switch,
// the status pages, and the chat, which the key input starts itself.
#include "doorkit/sysopkeys.h"

#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "doorkit/external.h"
#include "doorkit/statusline.h"
#include "platform/keydecoder.h"
#include "platform/terminal.h"

namespace {
using A = SysopAction;
constexpr SysopKey kSysopKeys[] = {
    {kScanAltC, kScanAltC, A::kChat, '.', false},
    {kScanAltH, kScanAltH, A::kHangUp, 0, true},
    {kScanAltJ, kScanAltJ, A::kShell, '$', true},
    {kScanPgUp, kScanPgUp, A::kMoreTime, ' ', true},
    {kScanPgDn, kScanPgDn, A::kLessTime, ' ', true},
    // A state, like Scroll Lock: it changes wherever the sysop is.
    {kScanAltA, kScanAltA, A::kAway, 0, true},
    {kScanF1, kScanF10, A::kStatusPage, 0, true},
};

void ChangeTime(int delta) {
  gDoor.TimeLeft = static_cast<int16_t>(gDoor.TimeLeft + delta);
  ShowStatusLine(gDoor.StatusPage);
}
}  // namespace

const SysopKey* FindSysopKey(uint8_t scan) {
  for (const SysopKey& k : kSysopKeys)
    if (scan >= k.scan && scan <= k.lastScan) return &k;
  return nullptr;
}

void RunSysopKey(const SysopKey& k, uint8_t scan) {
  switch (k.action) {
    case A::kChat: break;
    case A::kHangUp: HangUp();
    case A::kShell: ShellToDos(); break;
    case A::kMoreTime: ChangeTime(1); break;
    case A::kLessTime: ChangeTime(-1); break;
    case A::kAway: TermToggleAway(); break;
    case A::kStatusPage: ShowStatusLine(scan - k.scan + 1); break;
  }
}
