// The next-caller save with its history: time of one save into two slots
// once the history is full (every save then also removes the oldest
// generation), and the disk space the 100 kept generations take.
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "door/doorapp.h"
#include "door/msgfiles.h"
#include "doorkit/callrecord.h"
#include "doorkit/history.h"
#include "platform/dosfile.h"
#include "platform/storefile.h"

namespace {

constexpr int kSaves = 300;
constexpr double kSaveTargetMs = 50.0;   // a caller waits for this after S
constexpr double kDiskTargetKiB = 4096.0;   // 4 KiB blocks: four small files and a directory a generation

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Allocated size of a directory tree in KiB.
double TreeKiB(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  double kib = st.st_blocks / 2.0;
  if (S_ISDIR(st.st_mode))
    for (const std::string& n : DosListDirectory(path)) kib += TreeKiB(path + "/" + n);
  return kib;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/orvel-history-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = tmpl;
  std::memset(&gConfig, 0, sizeof gConfig);
  gConfig.TextForeground = 15;
  gConfig.OutputFile[0].Set(dir + "/one");
  gConfig.OutputFile[1].Set(dir + "/two");
  ConfigSetDirectory(dir + "/");
  gDoor.UserName = "Bench Caller";
  gDoor.TimeLeft = 60;
  std::vector<double> times;
  for (int i = 0; i < kSaves; ++i) {
    for (int l = 0; l < kMessageLines; ++l) gMessageLines[l] = "save " + std::to_string(i) + " line " + std::to_string(l);
    double t0 = NowMs();
    CreateMessageFiles();
    if (i >= kHistoryKeep) times.push_back(NowMs() - t0);
  }
  std::sort(times.begin(), times.end());
  double median = times[times.size() / 2], worst = times.back();
  double kib = TreeKiB(dir + "/history");
  std::printf("save into 2 slots with a full history: median %.2f ms, worst %.2f ms (target %.0f ms)\n", median, worst,
              kSaveTargetMs);
  std::printf("history of %d generations on disk: %.0f KiB (target %.0f KiB)\n", kHistoryKeep, kib, kDiskTargetKiB);
  StoreRemoveTree(dir);
  return median <= kSaveTargetMs && kib <= kDiskTargetKiB ? 0 : 1;
}
