// The carrier checks and the remote key reads over the caller link, and the
// end of a call whose carrier is gone.
#include "doorkit/fossil.h"

#include "doorkit/callrecord.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/link.h"
#include "platform/pcscreen.h"
#include "platform/runerror.h"
#include "platform/terminal.h"

namespace {
// The full carrier test polls the link; per byte sent only the hang-up flag
// is tested, and the full test runs once in this many calls. A write that
// fails at a flush marks the carrier lost, so a loss is seen within one
// flush plus this many bytes.
constexpr unsigned kFullCheckEvery = 4096;
unsigned gChecksToFull = 0;   // 0: the next check is a full one (CarrierCheckNext)
// While bytes stream faster than this many a tick of the coarse clock (a
// pty or a socket takes 4096 in microseconds), the full test runs once a
// tick: a loss that a flush's write found still ends the call at once, and
// one that none found yet shows at the next flush or the next tick.
int64_t gLastFullCheckMs = -1;
bool gOwnHangUp = false;      // the door drops the link itself

constexpr const char* kCarrierLost = "!!!!  Carrier lost  !!!!    ";
constexpr uint8_t kLightRed = 12, kLightGrey = 7;

void FullCarrierCheck() {
  gChecksToFull = kFullCheckEvery;
  if (!LinkCarrier()) CarrierLost();
}

// The full test once kFullCheckEvery bytes have gone, unless one ran in this
// tick and the link has seen no loss since.
void StreamingCarrierCheck() {
  int64_t now = MonotonicCoarseMs();
  if (now == gLastFullCheckMs && LinkCarrierAsSeen()) {
    gChecksToFull = kFullCheckEvery;
    return;
  }
  gLastFullCheckMs = now;
  FullCarrierCheck();
}

// A local session has no carrier, but a hang-up or termination signal ends
// it as it ends a remote call.
void LocalHangupCheck() {
  if (gLinkHangupSignal) CarrierLost();
}
}  // namespace

void CarrierCheckNext() { gChecksToFull = 0; }

void ExpectLinkEnd() { gOwnHangUp = true; }

void CarrierLost() {
  static bool ending = false;
  // After the door's own hang-up (log-off, the sysop's Alt-H) the link is
  // gone on purpose: no carrier was lost, nothing to report.
  if (!ending && gOwnHangUp) ending = true;
  if (!ending) {
    ending = true;
    PcTextAttr(kLightRed);
    PcClrScr();
    PcWrite(kCarrierLost);
    PcWrite("\r\n");
    PcTextColor(kLightGrey);
    // Into the log too would fill it on every dropped call; where standard
    // error is the caller's own link nothing is written at all.
    if (!StderrIsCallerLink()) LocalEndLine(kCarrierLost);
    TermPaint(true);
  }
  ExitProgram(0);
}

void CheckCarrier() { CheckCarrierFor(1); }

void CheckCarrierFor(unsigned bytes) {
  if (!gDoor.Remote) {
    LocalHangupCheck();
    return;
  }
  if (gLinkHangupSignal || gChecksToFull == 0) {
    FullCarrierCheck();
    return;
  }
  if (gChecksToFull <= bytes) {
    StreamingCarrierCheck();
    return;
  }
  gChecksToFull -= bytes;
}

bool RemoteKeyAvailable() {
  if (!gDoor.Remote) {
    LocalHangupCheck();
    return false;
  }
  FullCarrierCheck();
  bool waiting = LinkDataWaiting();
  FullCarrierCheck();
  return waiting;
}

uint8_t ReadRemoteChar() {
  if (!RemoteKeyAvailable()) return 0;
  CheckCarrier();
  return LinkReceive();
}
