// Plays a 1 MiB ANSI file with ShowFile to a caller on a pty and compares the
// time with cat of the same file into the same kind of pty. The door side is
// this program started again with --play, the pty as standard input/output.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "doorkit/ansi.h"
#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "doorkit/keys.h"
#include "doorkit/showfile.h"
#include "platform/link.h"

namespace {
constexpr size_t kFileSize = 1 << 20;
constexpr int kRuns = 9;
double gLastChildCpuMs = 0;   // CPU time of the last child run

// ANSI art of the usual kind: colour changes, cursor moves, CP437 blocks,
// CR LF line ends. No byte that ShowFile treats as a control code.
std::string MakeAnsiArt() {
  std::string s;
  uint32_t r = 12345;
  auto next = [&r] { return r = r * 1103515245 + 12345, (r >> 16) & 0x7FFF; };
  while (s.size() < kFileSize) {
    for (int col = 0; col < 79; ++col) {
      unsigned k = next() % 16;
      if (k == 0) {
        s += "\x1b[" + std::to_string(next() % 2) + ";" + std::to_string(30 + next() % 8) + ";" +
             std::to_string(40 + next() % 8) + "m";
      } else if (k == 1) {
        s += "\x1b[" + std::to_string(1 + next() % 3) + "C";
      } else if (k < 6) {
        s += static_cast<char>(0xB0 + next() % 4);
      } else {
        s += static_cast<char>(' ' + next() % 95);
      }
    }
    s += "\r\n";
  }
  s.resize(kFileSize);
  return s;
}

// The door side: the caller on standard input and output, no local terminal.
int Play(const char* path) {
  InstallAnsiDevice();
  InitDoorKit();
  gDrop.DropBaud = 115200;
  gDoor.Baud = 115200;
  gDoor.Remote = true;
  gDoor.Ansi = true;
  LinkOpen(0, 1);
  uint8_t key = 0;
  ShowFile(path, MakeKeySet("\r"), key);
  EndDoor(0);
}

// Runs argv with a fresh pty as standard input and output; reads the master
// until the child has gone. Returns the seconds taken and the bytes read.
double RunOnPty(const std::vector<std::string>& argv, size_t& bytes) {
  int master = -1, slave = -1;
  winsize ws{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    perror("openpty");
    exit(2);
  }
  termios t;
  tcgetattr(slave, &t);
  cfmakeraw(&t);   // both players get a raw line, as the door makes its own
  tcsetattr(slave, TCSANOW, &t);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(master);
    close(slave);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(slave);
  bytes = 0;
  std::vector<char> buf(65536);
  for (;;) {
    ssize_t n = read(master, buf.data(), buf.size());
    if (n > 0) {
      bytes += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;   // EIO once the child has closed its side
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  gLastChildCpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fprintf(stderr, "%s ended with status %d\n", argv[0].c_str(), status);
  return secs;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--play") == 0) return Play(argv[2]);

  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/orvel-bench-XXXXXX";
  std::vector<char> dir(tmpl.begin(), tmpl.end());
  dir.push_back('\0');
  if (!mkdtemp(dir.data())) {
    perror("mkdtemp");
    return 2;
  }
  std::string path = std::string(dir.data()) + "/ART.ANS";
  std::string art = MakeAnsiArt();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(art.data(), 1, art.size(), f) != art.size() || fclose(f) != 0) {
    perror(path.c_str());
    return 2;
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 2;
  self[n] = '\0';

  std::vector<double> door, cat, doorCpu, catCpu;
  size_t doorBytes = 0, catBytes = 0;
  for (int i = 0; i < kRuns; ++i) {
    cat.push_back(RunOnPty({"/bin/cat", path}, catBytes));
    catCpu.push_back(gLastChildCpuMs);
    door.push_back(RunOnPty({self, "--play", std::string(dir.data()) + "/art"}, doorBytes));
    doorCpu.push_back(gLastChildCpuMs);
  }
  unlink(path.c_str());
  rmdir(dir.data());
  double d = Median(door), c = Median(cat);
  printf("showfile: 1 MiB ANSI file to a pty caller\n");
  printf("  cat      %8.1f ms  (%zu bytes, %.1f ms CPU)\n", c * 1000, catBytes, Median(catCpu));
  printf("  ShowFile %8.1f ms  (%zu bytes, %.1f ms CPU)\n", d * 1000, doorBytes, Median(doorCpu));
  printf("  ratio    %8.2f  (target <= 2, aim 1.2)\n", d / c);
  if (doorBytes != art.size() || catBytes != art.size()) {
    printf("  byte count differs from the file (%zu)\n", art.size());
    return 1;
  }
  return 0;
}
