// The one blocking wait: poll() over the caller link, the sysop's terminal,
// the hang-up signal pipe and registered descriptors. It sits on top of the
// link and the terminal, which know nothing of it.
#include "platform/events.h"

#include <poll.h>

#include <cerrno>
#include <vector>

#include "platform/clock.h"
#include "platform/keydecoder.h"
#include "platform/link.h"
#include "platform/pollfds.h"
#include "platform/terminal.h"

namespace {

bool gLossReported = false;  // a lost carrier wakes one wait, not every one
InputSource gInputSource = nullptr;

}  // namespace

void SetInputSource(InputSource source) { gInputSource = source; }

bool InputSourceSet() { return gInputSource != nullptr; }

void InputTurn() {
  if (gInputSource) gInputSource();
}

bool WaitForInput(int timeoutMs) {
  LinkFlush();
  TermPaint(true);
  if (gInputSource) return TermKeyWaiting();   // its next turn brings what comes next
  bool linkUp = LinkIsOpen() && LinkCarrier();
  if (linkUp) gLossReported = false;
  if (LinkIsOpen() && !linkUp && !gLossReported) {
    gLossReported = true;
    return true;
  }
  if ((linkUp && LinkDataWaiting()) || !gTerm.keys.empty()) return true;  // also keys of a console viewer

  std::vector<pollfd> fds;
  int linkIdx = -1, termIdx = -1, sigIdx = -1;
  if (linkUp) {
    linkIdx = static_cast<int>(fds.size());
    fds.push_back({LinkInputFd(), POLLIN, 0});
  }
  if (gTerm.present && gTerm.inFd >= 0) {
    termIdx = static_cast<int>(fds.size());
    fds.push_back({gTerm.inFd, POLLIN, 0});
  }
  if (LinkSignalFd() >= 0) {
    sigIdx = static_cast<int>(fds.size());
    fds.push_back({LinkSignalFd(), POLLIN, 0});
  }
  size_t firstRegistered = fds.size();
  std::vector<PolledFd> registered = PolledFds();  // handlers may change the list
  for (const auto& e : registered) fds.push_back({e.fd, POLLIN, 0});

  int timeout = timeoutMs;
  if (gTerm.present) {
    int t = KeyDecoderTimeoutMs(gTerm.decoder, MonotonicMs());
    if (t >= 0 && (timeout < 0 || t < timeout)) timeout = t;
  }

  int r = poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
  if (r < 0) {
    // A signal: a hang-up shows as "input" so the caller checks the carrier.
    return errno == EINTR && gLinkHangupSignal != 0;
  }
  bool hangup = false;
  if (sigIdx >= 0 && fds[sigIdx].revents) {
    LinkDrainSignalFd();
    hangup = gLinkHangupSignal != 0;
  }
  if (gTerm.present && (termIdx < 0 || fds[termIdx].revents || !gTerm.decoder.pending.empty()))
    TermPollInput();
  for (size_t i = firstRegistered; i < fds.size(); ++i) {
    if (fds[i].revents) registered[i - firstRegistered].handler(fds[i].fd, fds[i].revents);
  }
  bool linkReady = false;
  if (linkIdx >= 0 && fds[linkIdx].revents) {
    // POLLHUP/POLLERR count as ready: the caller then sees the carrier loss.
    linkReady = (fds[linkIdx].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (LinkDataWaiting()) linkReady = true;
    if (!LinkCarrier()) {
      linkReady = true;
      gLossReported = true;
    }
  }
  return hangup || linkReady || TermKeyWaiting();
}
