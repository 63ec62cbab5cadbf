// The link choice. DORINFO1.DEF and DOOR.SYS with a COM port: remote when the
// speed is not 0, on standard input and output. The other forms name a link,
// and BBS packages write contradictory values (a local comm type for a remote
// caller in stdio mode, a socket in stdio mode, a handle of -1), so the door
// takes, in order: the named socket when it is one, standard input when it
// is a tty or a socket, local mode.
#include "doorkit/linkchoice.h"

#include "doorkit/callrecord.h"
#include "platform/link.h"
#include "platform/linkfd.h"

namespace {
constexpr int kStdIn = 0, kStdOut = 1;
// The speed shown for a link the drop file gives no speed for.
constexpr uint32_t kStandInBaud = 38400;

std::string gChoice;

std::string Named() {
  switch (gDrop.CommKind) {
    case kCommLocal: return "the drop file says local";
    case kCommSerial: return "the drop file says serial";
    case kCommStdio: return "the drop file says standard I/O";
    default: break;
  }
  int h = gDrop.CommHandle;
  if (h < 0) return "the drop file names no socket";
  if (h == kStdIn || h == kStdOut) return "the drop file's handle " + std::to_string(h) + " is standard I/O";
  return "the drop file's handle " + std::to_string(h) + " is no connected stream socket";
}

void Remote(bool on) {
  gDoor.Remote = on;
  if (!on) {
    gDrop.DropBaud = 0;
  } else if (gDrop.DropBaud == 0) {
    gDrop.DropBaud = kStandInBaud;
  }
  gDoor.Baud = gDrop.DropBaud;
}
}  // namespace

const std::string& LinkChoiceText() { return gChoice; }

void ChooseLink() {
  bool already = LinkIsOpen();   // a link opened before (tests) stays
  if (gDrop.CommKind == kCommPort) {
    gDoor.Baud = gDrop.DropBaud;
    gDoor.Remote = gDoor.Baud > 0;
    if (gDoor.Remote && !already) LinkOpen(kStdIn, kStdOut);
    gChoice = gDoor.Remote ? "Link: standard input and output at " + std::to_string(gDoor.Baud) + " bps"
                           : "Link: local mode (speed 0)";
    return;
  }
  int h = gDrop.CommHandle;
  if (gDrop.CommKind == kCommSocket && h != kStdIn && h != kStdOut && FdIsConnectedStreamSocket(h)) {
    if (!already) LinkOpenTelnet(h);
    Remote(true);
    gChoice = "Link: telnet on socket " + std::to_string(h) + " named by the drop file";
  } else if (const char* kind = FdLinkKind(kStdIn)) {
    if (!already) LinkOpen(kStdIn, kStdOut);
    Remote(true);
    gChoice = std::string("Link: standard input, ") + kind + " (" + Named() + ")";
  } else {
    Remote(false);
    gChoice = "Link: local mode (" + Named() + "; standard input is neither a tty nor a socket)";
  }
  if (gDoor.Remote) {
    if (gDrop.Utf8) LinkSetUtf8(true);
    if (gDrop.ScreenColumns > 0) LinkSetColumns(gDrop.ScreenColumns);
  }
}
