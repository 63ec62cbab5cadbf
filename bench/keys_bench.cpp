// The caller's keys through the door kit on a real socket link: 20 queued
// cursor keys against 20 queued letters (queued sequences take no wait), and
// the CPU cost per key of line input as the line grows (it stays flat).
// Prints each value with its target.
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "doorkit/ansi.h"
#include "doorkit/callrecord.h"
#include "doorkit/keys.h"
#include "platform/link.h"
#include "platform/pcscreen.h"

namespace {

constexpr int kKeys = 20;
constexpr int kRounds = 25;
constexpr double kQueuedTargetMs = 100.0;     // well under a second for the 20
constexpr double kPerKeyTargetUs = 20.0;

double Now(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Caller {
  int peer = -1, door = -1;
  Caller() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
    door = sv[0];
    peer = sv[1];
    LinkOpen(door, door);
    gDoor = DoorState{};
    gDoor.Remote = true;
    gDoor.Ansi = true;
    gDoor.TimeLeft = 60;
    gDrop.DropBaud = 2400;
  }
  ~Caller() {
    LinkClose();
    close(door);
    close(peer);
  }
  void Type(const std::string& s) {
    ssize_t r = write(peer, s.data(), s.size());
    (void)r;
  }
  void Drain() {
    char buf[65536];
    while (recv(peer, buf, sizeof buf, MSG_DONTWAIT) > 0) {}
  }
};

// Milliseconds (wall clock) to take `count` keys typed at once, best of the rounds.
double QueuedKeysMs(const std::string& key, int count) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    Caller c;
    std::string burst;
    for (int i = 0; i < count; ++i) burst += key;
    c.Type(burst + "!");   // the end mark: keys the door swallows return nothing
    while (!KeyAvailable()) WaitForKeyEvent(10);
    double t0 = Now(CLOCK_MONOTONIC);
    for (int calls = 0; GetKey() != '!' && calls < 10 * count; ++calls) {}
    best = std::min(best, Now(CLOCK_MONOTONIC) - t0);
  }
  return best;
}

// CPU microseconds per key of InputLine for a line of `length` typed keys.
double LineInputUsPerKey(int length) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    Caller c;
    PcReset();
    std::string typed(static_cast<size_t>(length), 'k');
    c.Type(typed + "\r");
    while (!KeyAvailable()) WaitForKeyEvent(10);
    std::string text;
    double t0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    InputLine(text, 79);
    double us = (Now(CLOCK_PROCESS_CPUTIME_ID) - t0) * 1000.0 / (length + 1);
    c.Drain();
    best = std::min(best, us);
  }
  return best;
}

}  // namespace

int main() {
  InstallAnsiDevice();
  double arrows = QueuedKeysMs("\x1b[B", kKeys);
  double f1 = QueuedKeysMs("\x1bOP", kKeys);
  double letters = QueuedKeysMs("j", kKeys);
  std::printf("%d queued down-arrows: %.3f ms (target < %.0f ms; ratio %.3f)\n", kKeys, arrows, kQueuedTargetMs,
              arrows / kQueuedTargetMs);
  std::printf("%d queued F1 keys: %.3f ms (target < %.0f ms; ratio %.3f)\n", kKeys, f1, kQueuedTargetMs,
              f1 / kQueuedTargetMs);
  std::printf("%d queued letters: %.3f ms\n", kKeys, letters);
  bool ok = arrows < kQueuedTargetMs && f1 < kQueuedTargetMs;
  for (int length : {10, 40, 78}) {
    double us = LineInputUsPerKey(length);
    std::printf("line input, %d keys: %.2f us CPU a key (target < %.0f us; ratio %.2f)\n", length, us,
                kPerKeyTargetUs, us / kPerKeyTargetUs);
    ok = ok && us < kPerKeyTargetUs;
  }
  std::printf("%s\n", ok ? "all targets met" : "TARGET MISSED");
  return ok ? 0 : 1;
}
