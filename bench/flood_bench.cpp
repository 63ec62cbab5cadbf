// A caller flooding the door with 100 MB of bytes that are no keys, on a pty:
// peak resident memory of an idle door and after the flood, the rate the
// door takes the flood in, and how long Q takes to end the call after it.
// Prints each value with its target.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "benchdoor.h"
#include "door/menu.h"

namespace {

using benchdoor::BenchDirs;
using benchdoor::Door;
using benchdoor::MakeBenchDirs;
using benchdoor::NowMs;
using benchdoor::RemoveBenchDirs;
using benchdoor::ReadUntil;
using benchdoor::Spawn;

constexpr size_t kFloodBytes = 100u << 20;
constexpr long kRssMarginTargetKiB = 1024;   // peak after the flood at most this over the idle peak
constexpr double kQuitTargetMs = 1000.0;

long PeakRssKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Digits, unused letters and 8-bit bytes: no menu key, no ESC, ENTER or 0xFF.
bool Flood(Door& d, size_t total) {
  std::string block;
  while (block.size() < 65536) {
    block += "0123456789abcdefhijklmnotv.,;:-_=+!";
    for (int c = 0x80; c < 0xE0; c += 7) block += static_cast<char>(c);
  }
  size_t sent = 0, off = 0;
  while (sent < total) {
    pollfd p{d.master, POLLOUT | POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    if (p.revents & POLLIN) {
      char sink[65536];
      if (read(d.master, sink, sizeof sink) <= 0) return false;
    }
    if (p.revents & POLLOUT) {
      size_t n = std::min(block.size() - off, total - sent);
      ssize_t w = write(d.master, block.data() + off, n);
      if (w > 0) {
        sent += static_cast<size_t>(w);
        off = (off + static_cast<size_t>(w)) % block.size();
      }
    }
  }
  return true;
}

}  // namespace

int main() {
  BenchDirs b;
  if (!MakeBenchDirs(b)) return 1;

  Door d;
  if (!Spawn(d, b.exe, b.nodeDir) || !ReadUntil(d, BuiltInMenu(), 5000)) {
    std::fprintf(stderr, "flood_bench: the door did not show its menu\n");
    return 1;
  }
  usleep(200 * 1000);
  long idle = PeakRssKiB(d.pid);
  double t0 = NowMs();
  if (!Flood(d, kFloodBytes)) {
    std::fprintf(stderr, "flood_bench: the door stopped taking the flood\n");
    return 1;
  }
  double floodMs = NowMs() - t0;
  long after = PeakRssKiB(d.pid);
  double q0 = NowMs();
  bool quit = write(d.master, "q", 1) == 1 && ReadUntil(d, "Going back to:", 10000);
  double quitMs = NowMs() - q0;
  int status = 0;
  waitpid(d.pid, &status, 0);
  close(d.master);

  std::printf("peak resident memory: idle %.2f MiB, after a %zu MB flood %.2f MiB (+%ld KiB; target < +%ld KiB)\n",
              idle / 1024.0, kFloodBytes >> 20, after / 1024.0, after - idle, kRssMarginTargetKiB);
  std::printf("flood taken in at %.1f MB/s (%.1f s)\n", (kFloodBytes >> 20) / (floodMs / 1000.0), floodMs / 1000.0);
  std::printf("Q after the flood: %.1f ms (target < %.0f ms; ratio %.2f)\n", quitMs, kQuitTargetMs,
              quitMs / kQuitTargetMs);
  RemoveBenchDirs(b);
  bool ok = quit && after - idle < kRssMarginTargetKiB && quitMs < kQuitTargetMs;
  std::printf("%s\n", ok ? "all targets met" : "TARGET MISSED");
  return ok ? 0 : 1;
}
