// The descriptors the blocking wait polls besides the link and the terminal.
#include "platform/pollfds.h"

#include <cstddef>

namespace {

std::vector<PolledFd> gPollFds;

}  // namespace

void RegisterPollFd(int fd, PollHandler handler) {
  for (auto& e : gPollFds) {
    if (e.fd == fd) {
      e.handler = handler;
      return;
    }
  }
  gPollFds.push_back({fd, handler});
}

void UnregisterPollFd(int fd) {
  for (size_t i = 0; i < gPollFds.size(); ++i) {
    if (gPollFds[i].fd == fd) {
      gPollFds.erase(gPollFds.begin() + static_cast<long>(i));
      return;
    }
  }
}

const std::vector<PolledFd>& PolledFds() { return gPollFds; }
