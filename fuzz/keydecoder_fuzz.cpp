// The sysop-keyboard decoder: bytes as the terminal sends them, in reads
// whose ends and timing come from the input. Every key decoded must be a
// character or an extended key with a scan code, and a flush after the
// lone-ESC timeout leaves nothing pending.
#include <vector>

#include "fuzzsupport.h"
#include "platform/keydecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KeyDecoder d;
  std::vector<PcKey> keys;
  int64_t now = 1000;
  size_t readLen = data[0] % 16 + 1;  // bytes per read
  for (size_t i = 1; i < size; ++i) {
    KeyDecoderFeed(d, data[i], now, keys);
    if (i % readLen == 0) {
      KeyDecoderEndOfRead(d);
      now += data[i] & 0x3F;  // sometimes past the lone-ESC timeout
      KeyDecoderTick(d, now, keys);
      (void)KeyDecoderTimeoutMs(d, now);
    }
  }
  KeyDecoderEndOfRead(d);
  KeyDecoderTick(d, now + kLoneEscTimeoutMs + 1, keys);
  if (!d.pending.empty()) fuzz::Broken("bytes left pending after the timeout");
  for (const PcKey& k : keys)
    if (k.ch == 0 && k.scan == 0) fuzz::Broken("an empty key");
  return 0;
}
