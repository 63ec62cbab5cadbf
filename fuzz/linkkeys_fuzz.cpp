// The caller's byte stream: written into the link as a caller (or a telnet
// front end) sends it, filtered by the link and decoded into keys by GetKey
// until nothing is waiting. Every byte sent must be consumed.
#include <poll.h>

#include "doorkit/keys.h"
#include "doorkit/pollbudget.h"
#include "fuzzsupport.h"
#include "kitstate.h"

namespace {

// GetKey for every key waiting. The key checks a door loop skips between
// clock reads are not skipped here: every check looks at the link.
void ReadAllKeys() {
  for (int guard = 0; guard < 100000; ++guard) {
    ForgetQuietKeyChecks();
    if (!KeyAvailable()) return;
    (void)GetKey();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int peer = fuzz::CallerPeer();
  fuzz::ResetKit();
  gDoor.Remote = true;
  gDoor.Baud = 2400;
  gDrop.DropBaud = 2400;
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::write(peer, data + sent, size - sent);
    if (n <= 0) std::abort();
    sent += static_cast<size_t>(n);
    ReadAllKeys();  // as the door does while the caller goes on typing
  }
  ReadAllKeys();
  pollfd p{LinkInputFd(), POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) fuzz::Broken("bytes left unread on the link");
  return 0;
}
