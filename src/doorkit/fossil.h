// The carrier checks and the remote key reads over the caller link, and the
// end of a call whose carrier is gone.
#pragma once
#include <cstdint>

void CheckCarrier();          // CarrierLost when the link is gone
void CheckCarrierFor(unsigned bytes);   // the check before sending `bytes` bytes at once
void CarrierCheckNext();      // the next CheckCarrier tests the link in full (after a flush or a drop)
// The door hangs up itself (log-off, the sysop's hang-up key): a carrier
// loss from now on is no loss to report.
void ExpectLinkEnd();
// "Carrier lost" on the local screen (not after ExpectLinkEnd), then exit 0.
[[noreturn]] void CarrierLost();
bool RemoteKeyAvailable();    // false in local mode
uint8_t ReadRemoteChar();     // 0 when nothing waits
