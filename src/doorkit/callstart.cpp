// The start of a call: the kit's state reset, the drop file read and the
// door state derived from it, the link chosen and the minute count started.
#include "doorkit/callstart.h"

#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "doorkit/dropfiles.h"
#include "doorkit/external.h"
#include "doorkit/linkchoice.h"
#include "doorkit/statusline.h"
#include "platform/pcscreen.h"

namespace {
constexpr size_t kUserNameMax = 35;
constexpr size_t kLocationMax = 25;
}  // namespace

// Resets the kit's state before anything is read; detects the multitasker.
void InitDoorKit() {
  gDoor.Ansi = false;
  gDoor.Port = 1;
  gDoor.CurFg = 7;
  gDoor.CurBg = 0;
  gDoor.RemoteOnly = false;
  DetectMultitasker();
  if (MultitaskerType > 0) ReleaseTimeSlice();
}

// Reads the drop file and derives the door state from it.
void OpenCall() {
  ReadDropFile();
  gDoor.UserName = gDrop.UserFullName.substr(0, kUserNameMax);
  gDoor.Location = gDrop.UserLocation.substr(0, kLocationMax);
  gDoor.TimeLeft = gDrop.MinutesLeft;
  gDoor.Ansi = gDrop.Graphics > 0;
  gDoor.Port = static_cast<uint8_t>(gDrop.ComPort - 1);
  gDoor.Security = gDrop.DropSecurity;
  gDoor.SysopName = gDrop.SysopFullName;
  // The caller's link as the drop file and the descriptors say; local mode
  // never touches standard input or output.
  ChooseLink();
  StartTimeCount();
  ShowStatusLine(1);
  PcWindow(1, 1, kScreenCols, 23);
}
