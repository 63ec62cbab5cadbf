// The door kit's state for a fuzz run: a clean kit and screen, no caller
// (or one on a socketpair), the time limit far away.
#pragma once
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "doorkit/ansi.h"
#include "doorkit/callrecord.h"
#include "platform/clock.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/terminal.h"

namespace fuzz {

inline void ResetKit() {
  gDrop = DropInfo{};
  gDoor = DoorState{};
  PcReset();
  InstallAnsiDevice();
  gTerm.keys.clear();
  gDoor.TimeLeft = 1000;
  gDoor.Ansi = true;
}

// The caller's end of a socketpair whose other end is the door's link, made
// once per process and kept open (a closed link would end the call).
inline int CallerPeer() {
  static int peer = [] {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::abort();
    LinkOpen(sv[0], sv[0]);
    return sv[1];
  }();
  return peer;
}

}  // namespace fuzz
