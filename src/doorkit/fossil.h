// The three link operations over the caller link.
#pragma once
#include <cstdint>

void CheckCarrier();          // CarrierLost when the link is gone
bool RemoteKeyAvailable();    // false in local mode
uint8_t ReadRemoteChar();     // 0 when nothing waits
