// Reading the node status files the doors keep in the console directory.
#include "nodes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/consolesocket.h"
#include "platform/renderer.h"

namespace {

// Finds the running nodes, picks one by what the sysop typed, and formats text for the terminal.
// ReadNodes turns the status files of live doors into a sorted list that feeds both NodeTable and
// FindNode, so a number from the table is a position in that order and can shift when a node
// starts or ends in between. ReadNodes does not check the directory itself; main has
// LookAtConsoleDirectory do that first. The suffix test wants at least one character before the
// suffix, so a node name is never empty.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Signal 0 sends nothing and just asks whether the process exists; EPERM means it does but belongs
// to another user. Zero and negative numbers are refused because kill takes them for process
// groups.
bool ProcessLives(const std::string& pidText) {
  char* end = nullptr;
  long pid = std::strtol(pidText.c_str(), &end, 10);
  if (pidText.empty() || *end != '\0' || pid <= 0) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool Utf8Locale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(name);
    // The first variable that is not empty decides: LC_ALL=C gives false even when LANG names
    // UTF-8.
    if (!v || !*v) continue;
    std::string s(v);
    return s.find("UTF-8") != std::string::npos || s.find("utf8") != std::string::npos ||
           s.find("utf-8") != std::string::npos || s.find("UTF8") != std::string::npos;
  }
  return false;
}

std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

}  // namespace

ConsoleDirState LookAtConsoleDirectory(const std::string& dir, std::string& why) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return kConsoleDirMissing;
    why = "cannot look at " + dir + ": " + std::strerror(errno);
    return kConsoleDirUnsafe;
  }
  if (!S_ISDIR(st.st_mode)) why = dir + " is not a directory";
  else if (st.st_uid != geteuid()) why = dir + " belongs to another user";
  // Whoever can write there could put a socket of his own in a door's place.
  else if (st.st_mode & 022) why = dir + " can be written by other users";
  else return kConsoleDirReady;
  return kConsoleDirUnsafe;
}

std::string NodeInfo::Get(const std::string& key) const {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

std::vector<NodeInfo> ReadNodes(const std::string& consoleDir) {
  std::vector<NodeInfo> nodes;
  DIR* d = opendir(consoleDir.c_str());
  if (!d) return nodes;
  std::string suffix = kConsoleStatusSuffix;
  while (dirent* e = readdir(d)) {
    std::string file = e->d_name;
    if (!EndsWith(file, suffix)) continue;
    NodeInfo n;
    n.name = file.substr(0, file.size() - suffix.size());
    std::ifstream in(consoleDir + file);
    std::string line;
    while (std::getline(in, line)) {
      // Split at the first =, so caller=A=B gives the value A=B. A repeated key keeps its last
      // value.
      size_t eq = line.find('=');
      if (eq != std::string::npos) n.fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    struct stat st {};
    bool socketThere = lstat((consoleDir + n.name + kConsoleSocketSuffix).c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    // A door killed outright leaves its files; its pid is gone.
    if (socketThere && ProcessLives(n.Get("pid"))) nodes.push_back(n);
  }
  closedir(d);
  std::sort(nodes.begin(), nodes.end(), [](const NodeInfo& a, const NodeInfo& b) { return a.name < b.name; });
  return nodes;
}

bool FindNode(const std::vector<NodeInfo>& nodes, const std::string& what, NodeInfo& found, std::string& why) {
  if (nodes.empty()) {
    why = "no node is running";
    return false;
  }
  char* end = nullptr;
  long number = std::strtol(what.c_str(), &end, 10);
  // A number in range wins over a name made of digits. Out of range it falls through: with three
  // nodes, 12 can still match a node named 12.
  if (!what.empty() && *end == '\0') {
    if (number >= 1 && static_cast<size_t>(number) <= nodes.size()) {
      found = nodes[static_cast<size_t>(number - 1)];
      return true;
    }
  }
  std::string path = RealPath(what);
  for (const NodeInfo& n : nodes) {
    // The path counts when a slash was typed; a plain word would otherwise be resolved against the
    // current directory and could match a node by accident.
    if (n.name == what || (!n.Get("node").empty() && RealPath(n.Get("node")) == path && what.find('/') != std::string::npos)) {
      found = n;
      return true;
    }
  }
  const NodeInfo* match = nullptr;
  // The start of a name is enough when it fits one node; with node1 and node2 running, "node" is
  // refused. An empty word fits every name, so it is refused below even with a single node.
  for (const NodeInfo& n : nodes) {
    if (n.name.compare(0, what.size(), what) != 0) continue;
    if (match) {
      why = "\"" + what + "\" names more than one node";
      return false;
    }
    match = &n;
  }
  if (!match || what.empty()) {
    why = "no running node \"" + what + "\"";
    return false;
  }
  found = *match;
  return true;
}

std::string ShowText(const std::string& cp437) {
  bool utf8 = Utf8Locale();
  std::string out;
  for (char c : cp437) {
    uint8_t b = static_cast<uint8_t>(c);
    // Control bytes become spaces, so text from a status file cannot move the cursor or break a
    // table row.
    if (b < 32 || b == 127) out.push_back(' ');
    else if (b < 128) out.push_back(c);
    else if (utf8) out += Cp437Glyph(b, true, false);
    else out.push_back('?');
  }
  return out;
}

std::string Column(const std::string& cp437, size_t width) {
  std::string s = cp437.substr(0, width);
  // Padding counts CP437 bytes, not the longer UTF-8 result. The cut keeps s.size() within width,
  // so at least one space follows: NODE in width 9 gets six.
  return ShowText(s) + std::string(width + 1 - s.size(), ' ');
}

std::string NodeTable(const std::vector<NodeInfo>& nodes) {
  if (nodes.empty()) return "No node is running.\n";
  // 4 is the length of the heading NODE, which Column would cut in a narrower column.
  size_t w = 4;
  for (const NodeInfo& n : nodes) w = std::max(w, n.name.size());
  std::ostringstream s;
  s << "  # " << Column("NODE", w) << Column("CALLER", 24) << Column("LOCATION", 18) << Column("TIME", 5)
    << "PAGE\n";
  int i = 0;
  for (const NodeInfo& n : nodes) {
    std::string page = n.PageWaiting() ? "waiting: " + ShowText(n.Get("reason")) : "-";
    if (n.Get("viewer") == "1") page += " (viewer attached)";
    std::string num = std::to_string(++i);
    s << std::string(num.size() < 3 ? 3 - num.size() : 0, ' ') << num << " " << Column(n.name, w)
      << Column(n.Get("caller"), 24) << Column(n.Get("location"), 18) << Column(n.Get("timeleft"), 5) << page
      << "\n";
  }
  return s.str();
}
