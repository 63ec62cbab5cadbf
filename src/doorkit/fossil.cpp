// The carrier checks and the remote key reads over the caller link.
#include "doorkit/fossil.h"

#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "platform/link.h"

namespace {
// The full carrier test polls the link; per byte sent only the hang-up flag
// is tested, and the full test runs once in this many calls. A write that
// fails at a flush marks the carrier lost, so a loss is seen within one
// flush plus this many bytes.
constexpr unsigned kFullCheckEvery = 4096;
unsigned gChecksToFull = 0;

void FullCarrierCheck() {
  gChecksToFull = kFullCheckEvery;
  if (!LinkCarrier()) CarrierLost();
}

// A local session has no carrier, but a hang-up or termination signal ends
// it as it ends a remote call.
void LocalHangupCheck() {
  if (gLinkHangupSignal) CarrierLost();
}
}  // namespace

void CarrierCheckNext() { gChecksToFull = 0; }

void CheckCarrier() { CheckCarrierFor(1); }

void CheckCarrierFor(unsigned bytes) {
  if (!gDoor.Remote) {
    LocalHangupCheck();
    return;
  }
  if (gLinkHangupSignal || gChecksToFull <= bytes) {
    FullCarrierCheck();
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
