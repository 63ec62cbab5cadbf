// Door benchmarks on the real program with a remote caller on a pty:
// exec to the last byte of the built-in menu, peak resident memory, CPU
// time while idle at the menu, and how soon the door is gone after the
// caller hangs up at the menu. Prints each value with its target.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

constexpr int kRuns = 20;
constexpr double kStartTargetMs = 20.0;
constexpr double kMemTargetKiB = 8 * 1024.0;
constexpr double kIdleTargetPercent = 1.0;
constexpr int kIdleSeconds = 3;
constexpr int kHangUpRuns = 10;
constexpr double kHangUpTargetMs = 2000.0;   // "within a second or two"

// Sends Q and collects the child's resource usage.
bool Quit(Door& d, rusage& ru) {
  if (write(d.master, "q", 1) != 1) return false;
  ReadUntil(d, "Going back to:", 5000);
  int status = 0;
  pid_t r = wait4(d.pid, &status, 0, &ru);
  close(d.master);
  return r == d.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Closes the caller's side of the pty and waits for the door to exit: the
// milliseconds from the hang-up to the exit, or -1 when it did not exit
// cleanly.
double HangUp(Door& d) {
  double t0 = NowMs();
  close(d.master);
  int status = 0;
  if (waitpid(d.pid, &status, 0) != d.pid || !WIFEXITED(status)) return -1;
  return NowMs() - t0;
}

double CpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::istringstream in(s.substr(s.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

}  // namespace

int main() {
  BenchDirs b;
  if (!MakeBenchDirs(b)) return 1;
  const std::string menu = BuiltInMenu();

  std::vector<double> starts;
  long peakKiB = 0;
  for (int i = 0; i < kRuns; ++i) {
    Door d;
    double t0 = NowMs();
    if (!Spawn(d, b.exe, b.nodeDir) || !ReadUntil(d, menu, 5000)) {
      std::fprintf(stderr, "door_bench: the door did not show its menu\n");
      return 1;
    }
    starts.push_back(NowMs() - t0);
    rusage ru{};
    if (!Quit(d, ru)) {
      std::fprintf(stderr, "door_bench: the door did not quit cleanly\n");
      return 1;
    }
    peakKiB = std::max(peakKiB, ru.ru_maxrss);
  }
  std::sort(starts.begin(), starts.end());
  double median = starts[starts.size() / 2], worst = starts.back();

  Door idle;
  if (!Spawn(idle, b.exe, b.nodeDir) || !ReadUntil(idle, menu, 5000)) return 1;
  usleep(200 * 1000);
  double cpu0 = CpuSeconds(idle.pid), w0 = NowMs();
  sleep(kIdleSeconds);
  double cpu1 = CpuSeconds(idle.pid), w1 = NowMs();
  double idlePercent = 100.0 * (cpu1 - cpu0) / ((w1 - w0) / 1000.0);
  rusage ru{};
  Quit(idle, ru);

  std::vector<double> hangUps;
  for (int i = 0; i < kHangUpRuns; ++i) {
    Door d;
    if (!Spawn(d, b.exe, b.nodeDir) || !ReadUntil(d, menu, 5000)) return 1;
    double ms = HangUp(d);
    if (ms < 0) {
      std::fprintf(stderr, "door_bench: the door did not end after the hang-up\n");
      return 1;
    }
    hangUps.push_back(ms);
  }
  std::sort(hangUps.begin(), hangUps.end());
  double hangUpMedian = hangUps[hangUps.size() / 2], hangUpWorst = hangUps.back();

  std::printf("start-up, exec to the last byte of the menu: median %.2f ms, worst %.2f ms of %d runs "
              "(target <= %.0f ms; worst/target %.2f)\n",
              median, worst, kRuns, kStartTargetMs, worst / kStartTargetMs);
  std::printf("peak resident memory: %.2f MiB (target < %.0f MiB; ratio %.2f)\n", peakKiB / 1024.0,
              kMemTargetKiB / 1024.0, peakKiB / kMemTargetKiB);
  std::printf("idle CPU at the menu over %d s: %.3f %% of one core (target < %.0f %%; ratio %.3f)\n", kIdleSeconds,
              idlePercent, kIdleTargetPercent, idlePercent / kIdleTargetPercent);
  std::printf("hang-up at the menu to the door's exit: median %.2f ms, worst %.2f ms of %d runs "
              "(target <= %.0f ms; worst/target %.3f)\n",
              hangUpMedian, hangUpWorst, kHangUpRuns, kHangUpTargetMs, hangUpWorst / kHangUpTargetMs);
  RemoveBenchDirs(b);
  bool ok = worst <= kStartTargetMs && peakKiB < kMemTargetKiB && idlePercent < kIdleTargetPercent &&
            hangUpWorst <= kHangUpTargetMs;
  std::printf("%s\n", ok ? "all targets met" : "TARGET MISSED");
  return ok ? 0 : 1;
}
