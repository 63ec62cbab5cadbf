// Watching the console directory: inotify wakes the tool when a status file
// is replaced, so it waits in poll() and never scans in a loop.
#include "watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "nodes.h"

namespace {

constexpr int kRingEveryMs = 5000;     // a waiting page rings again this often
constexpr int kRescanEveryMs = 10000;  // a door killed outright shows up as gone by then

struct Seen {
  bool page = false;
  std::string caller;
};

std::string Clock() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

void Say(const std::string& line, bool ring) {
  std::printf("%s%s %s\n", ring ? "\a" : "", Clock().c_str(), line.c_str());
  std::fflush(stdout);
}

// Compares the nodes with what was seen; true when a page waits now.
bool Report(const std::vector<NodeInfo>& nodes, std::map<std::string, Seen>& seen) {
  std::map<std::string, Seen> now;
  bool anyPage = false;
  for (const NodeInfo& n : nodes) {
    Seen s{n.PageWaiting(), n.Get("caller")};
    auto old = seen.find(n.name);
    std::string who = ShowText(s.caller) + " of " + ShowText(n.Get("location"));
    if (old == seen.end()) Say(n.name + ": " + who + " is on line", false);
    if (s.page && (old == seen.end() || !old->second.page))
      Say(n.name + ": " + who + " pages the sysop: " + ShowText(n.Get("reason")) + "  (orvelmon attach " + n.name +
              ", then C to chat or A to abort)",
          true);
    if (!s.page && old != seen.end() && old->second.page) Say(n.name + ": the page has ended", false);
    anyPage = anyPage || s.page;
    now[n.name] = s;
  }
  for (const auto& [name, s] : seen)
    if (!now.count(name)) Say(name + ": the door has ended", false);
  seen = now;
  return anyPage;
}

}  // namespace

int WatchNodes(const std::string& consoleDir) {
  int in = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (in < 0 || inotify_add_watch(in, consoleDir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_CREATE) < 0) {
    std::perror(consoleDir.c_str());
    return 1;
  }
  std::printf("Watching the nodes in %s (Ctrl-C ends).\n", consoleDir.c_str());
  std::fflush(stdout);
  std::map<std::string, Seen> seen;
  bool anyPage = Report(ReadNodes(consoleDir), seen);
  for (;;) {
    pollfd p{in, POLLIN, 0};
    int r = poll(&p, 1, anyPage ? kRingEveryMs : kRescanEveryMs);
    if (r < 0) continue;
    if (r > 0) {
      char buf[4096];
      while (read(in, buf, sizeof buf) > 0) {
      }
    } else if (anyPage) {
      std::printf("\a");
      std::fflush(stdout);
    }
    anyPage = Report(ReadNodes(consoleDir), seen);
  }
}
