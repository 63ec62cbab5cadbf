// Plays 10 MiB files (ANSI art, plain text, colour-dense) with ShowFile to a
// caller on a pty and compares the door's wall and CPU time with cat of the
// same file into the same kind of pty. The door side is this program started
// again with --play, the pty as standard input/output. `--make DIR` only
// writes the three files (for a profiler run of --play).
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "doorkit/ansi.h"
#include "doorkit/callend.h"
#include "doorkit/callrecord.h"
#include "doorkit/callstart.h"
#include "doorkit/keys.h"
#include "doorkit/showfile.h"
#include "platform/link.h"

namespace {
constexpr size_t kFileSize = 10 << 20;
constexpr int kRuns = 15;
double gLastChildCpuMs = 0;    // CPU time (user + system) of the last child run
double gLastChildUserMs = 0;   // its user part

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

// Plain text: words of letters in lines of up to 78 columns, CR LF ends.
std::string MakePlainText() {
  std::string s, line;
  uint32_t r = 777;
  auto next = [&r] { return r = r * 1103515245 + 12345, (r >> 16) & 0x7FFF; };
  while (s.size() < kFileSize) {
    std::string word;
    for (unsigned k = 1 + next() % 9; k > 0; --k) word += static_cast<char>('a' + next() % 26);
    if (line.size() + word.size() + 1 > 78) {
      s += line + "\r\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  s.resize(kFileSize);
  return s;
}

// Colour-dense: a colour sequence before nearly every character, as in
// shaded art that changes the colour cell by cell.
std::string MakeColourDense() {
  std::string s;
  uint32_t r = 4242;
  auto next = [&r] { return r = r * 1103515245 + 12345, (r >> 16) & 0x7FFF; };
  while (s.size() < kFileSize) {
    for (int col = 0; col < 79; ++col) {
      unsigned k = next() % 8;
      if (k < 4)
        s += "\x1b[" + std::to_string(30 + next() % 8) + "m";
      else if (k < 6)
        s += "\x1b[" + std::to_string(next() % 2) + ";" + std::to_string(30 + next() % 8) + ";" +
             std::to_string(40 + next() % 8) + "m";
      else if (k == 6)
        s += "\x1b[1;" + std::to_string(30 + next() % 8) + "m";
      s += static_cast<char>(0xB0 + next() % 4);
    }
    s += "\r\n";
  }
  s.resize(kFileSize);
  return s;
}

struct BenchFile {
  const char* label;
  const char* name;   // ShowFile's name; the file on disk is NAME.ANS
  std::string (*make)();
};
constexpr BenchFile kFiles[] = {
    {"ANSI art", "art", MakeAnsiArt},
    {"plain text", "plain", MakePlainText},
    {"colour-dense", "dense", MakeColourDense},
};

bool WriteFile(const std::string& path, const std::string& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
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
  gLastChildUserMs = ru.ru_utime.tv_sec * 1000.0 + ru.ru_utime.tv_usec / 1000.0;
  gLastChildCpuMs = gLastChildUserMs + ru.ru_stime.tv_sec * 1000.0 + ru.ru_stime.tv_usec / 1000.0;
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
  if (argc == 3 && strcmp(argv[1], "--make") == 0) {
    for (const BenchFile& b : kFiles)
      if (!WriteFile(std::string(argv[2]) + "/" + Upper(b.name) + ".ANS", b.make())) return 2;
    return 0;
  }

  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/orvel-bench-XXXXXX";
  std::vector<char> dir(tmpl.begin(), tmpl.end());
  dir.push_back('\0');
  if (!mkdtemp(dir.data())) {
    perror("mkdtemp");
    return 2;
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 2;
  self[n] = '\0';

  int failed = 0;
  printf("showfile: 10 MiB files to a pty caller (median of %d runs)\n", kRuns);
  printf("  %-13s %9s %9s %9s %9s %9s %7s %7s %7s\n", "file", "cat ms", "door ms", "cat CPU", "door CPU", "door user",
         "wall x", "CPU x", "pairs x");
  for (const BenchFile& b : kFiles) {
    std::string path = std::string(dir.data()) + "/" + Upper(b.name) + ".ANS";
    std::string data = b.make();
    if (!WriteFile(path, data)) {
      perror(path.c_str());
      return 2;
    }
    std::vector<double> door, cat, doorCpu, catCpu, doorUser, pairRatio;
    size_t doorBytes = 0, catBytes = 0;
    for (int i = 0; i < kRuns; ++i) {
      cat.push_back(RunOnPty({"/bin/cat", path}, catBytes));
      catCpu.push_back(gLastChildCpuMs);
      door.push_back(RunOnPty({self, "--play", std::string(dir.data()) + "/" + b.name}, doorBytes));
      doorCpu.push_back(gLastChildCpuMs);
      doorUser.push_back(gLastChildUserMs);
      if (catCpu.back() > 0) pairRatio.push_back(doorCpu.back() / catCpu.back());
    }
    unlink(path.c_str());
    double d = Median(door), c = Median(cat), dc = Median(doorCpu), cc = Median(catCpu);
    printf("  %-13s %9.1f %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f %7.2f\n", b.label, c * 1000, d * 1000, cc, dc,
           Median(doorUser), d / c, cc > 0 ? dc / cc : 0.0, pairRatio.empty() ? 0.0 : Median(pairRatio));
    if (doorBytes != data.size() || catBytes != data.size()) {
      printf("  %s: byte count differs from the file (%zu, door %zu, cat %zu)\n", b.label, data.size(), doorBytes,
             catBytes);
      failed = 1;
    }
  }
  rmdir(dir.data());
  printf("  CPU x: the medians' ratio; pairs x: the median of each door run's CPU against the cat run\n"
         "  just before it, which the machine's drift between runs moves less\n");
  printf("  target: door CPU at most 1.5 x cat's on each file\n");
  return failed;
}
