// The carrier checks and the remote key reads over the caller link.
#pragma once
#include <cstdint>

void CheckCarrier();          // CarrierLost when the link is gone
void CheckCarrierFor(unsigned bytes);   // the check before sending `bytes` bytes at once
void CarrierCheckNext();      // the next CheckCarrier tests the link in full (after a flush or a drop)
bool RemoteKeyAvailable();    // false in local mode
uint8_t ReadRemoteChar();     // 0 when nothing waits
