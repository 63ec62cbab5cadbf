// orvelmon: the sysop's console for doors that run headless. Lists the
// running nodes, attaches to one in this terminal, or watches for pages.
#include <cstdio>
#include <cstring>
#include <string>

#include "attach.h"
#include "config/config.h"
#include "nodes.h"
#include "platform/consolesocket.h"
#include "watch.h"

namespace {

constexpr const char* kUsage =
    "usage: orvelmon [-d DOORDIR] list\n"
    "       orvelmon [-d DOORDIR] attach NODE     (Ctrl-] detaches)\n"
    "       orvelmon [-d DOORDIR] watch\n"
    "DOORDIR is the door's directory (default: the directory of orvelmon);\n"
    "NODE is a number or a name from the list, or the node's directory.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string doorDir = ProgramDirectory();
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "-d") == 0) {
    doorDir = argv[i + 1];
    i += 2;
  }
  if (i >= argc) return Usage();
  if (doorDir.empty() || doorDir.back() != '/') doorDir += '/';
  std::string consoleDir = doorDir + "console/";
  std::string command = argv[i];
  std::string why;
  if (!ConsolePrepareDirectory(consoleDir, &why)) {
    std::fprintf(stderr, "orvelmon: %s\n", why.c_str());
    return 1;
  }
  if (command == "list" && i + 1 == argc) {
    std::fputs(NodeTable(ReadNodes(consoleDir)).c_str(), stdout);
    return 0;
  }
  if (command == "watch" && i + 1 == argc) return WatchNodes(consoleDir);
  if (command == "attach" && i + 2 == argc) {
    NodeInfo node;
    if (!FindNode(ReadNodes(consoleDir), argv[i + 1], node, why)) {
      std::fprintf(stderr, "orvelmon: %s\n", why.c_str());
      return 1;
    }
    return AttachNode(consoleDir + node.name + kConsoleSocketSuffix, node.name);
  }
  return Usage();
}
