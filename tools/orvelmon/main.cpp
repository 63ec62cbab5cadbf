// orvelmon: the sysop's console for doors that run headless. Lists the
// running nodes, attaches to one in this terminal, or watches for pages.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "attach.h"
#include "config/config.h"
#include "moderate.h"
#include "nodes.h"
#include "picture.h"
#include "platform/consolesocket.h"
#include "platform/paths.h"
#include "watch.h"

namespace {

// Turns the command line into one command and its exit code. RunMessageCommand gets the first
// look, because its commands work on the door's files and need no running node; a word it declines
// must be list, watch or attach, and for these the console directory is checked before anything in
// it is read. Attach then picks its node from the same list that the list command prints.
constexpr const char* kUsage =
    "usage: orvelmon [-d DOORDIR] list\n"
    "       orvelmon [-d DOORDIR] attach NODE     (Ctrl-] detaches)\n"
    "       orvelmon [-d DOORDIR] watch\n"
    "       orvelmon [-d DOORDIR] history | show [N] | restore N | remove\n"
    "       orvelmon [-d DOORDIR] png [N] FILE | unsent\n"
    "DOORDIR is the door's directory (default: the directory of orvelmon);\n"
    "NODE is a number or a name from the list, or the node's directory;\n"
    "N is a generation of the next-caller message from the history.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The next-caller message commands; -1 when `command` is none of them.
int RunMessageCommand(const std::string& doorDir, const std::string& command, const std::vector<std::string>& args) {
  // history and unsent run without gConfig being loaded, so a missing configuration or one of
  // another version does not stop them.
  static const struct {
    const char* name;
    int (*run)(const std::vector<std::string>&);
    bool needsConfig;
  } kCommands[] = {
      {"history", HistoryCommand, false}, {"show", ShowCommand, true},   {"restore", RestoreCommand, true},
      {"remove", RemoveCommand, true},    {"png", PngCommand, true},     {"unsent", UnsentCommand, false},
  };
  for (const auto& c : kCommands) {
    if (command != c.name) continue;
    // Comes before ReadDoorConfig and the command, which look for their files in this directory.
    ConfigSetDirectory(doorDir);
    std::string why;
    if (c.needsConfig && !ReadDoorConfig(why)) {
      std::fprintf(stderr, "orvelmon: %s\n", why.c_str());
      return 1;
    }
    return c.run(args);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string doorDir = ProgramDirectory();
  int i = 1;
  // A -d with nothing after it is not taken as the option; it stays the command word, matches none
  // and ends in the usage text.
  if (i + 1 < argc && std::strcmp(argv[i], "-d") == 0) {
    doorDir = argv[i + 1];
    i += 2;
  }
  if (i >= argc) return Usage();
  if (doorDir.empty() || doorDir.back() != '/') doorDir += '/';
  std::string consoleDir = doorDir + "console/";
  std::string command = argv[i];
  std::string why;
  int rc = RunMessageCommand(doorDir, command, std::vector<std::string>(argv + i + 1, argv + argc));
  // 0 and 1 are final, 2 asks for the usage text, and -1 goes on to the node commands.
  if (rc == 2) return Usage();
  if (rc >= 0) return rc;
  // The word count must fit exactly: "attach 2" without -d has i = 1 and argc = 3, and one more
  // word gives the usage text.
  bool list = command == "list" && i + 1 == argc;
  bool watch = command == "watch" && i + 1 == argc;
  bool attach = command == "attach" && i + 2 == argc;
  if (!list && !watch && !attach) return Usage();
  // Every command only looks: the console directory is the doors' to make.
  ConsoleDirState state = LookAtConsoleDirectory(consoleDir, why);
  if (state == kConsoleDirUnsafe) {
    std::fprintf(stderr, "orvelmon: %s\n", why.c_str());
    return 1;
  }
  if (state == kConsoleDirMissing) {
    std::string hint = "no door has run with the sysop console in " + doorDir +
                       " (there is no console/ there); give the door's directory with -d DOORDIR\n";
    // For list a missing directory is a normal answer with exit code 0; watch and attach cannot go
    // on.
    if (list) {
      std::fputs(("No node is running: " + hint).c_str(), stdout);
      return 0;
    }
    std::fprintf(stderr, "orvelmon: %s", hint.c_str());
    return 1;
  }
  if (list) {
    std::fputs(NodeTable(ReadNodes(consoleDir)).c_str(), stdout);
    return 0;
  }
  if (watch) return WatchNodes(consoleDir);
  NodeInfo node;
  if (!FindNode(ReadNodes(consoleDir), argv[i + 1], node, why)) {
    std::fprintf(stderr, "orvelmon: %s\n", why.c_str());
    return 1;
  }
  return AttachNode(consoleDir + node.name + kConsoleSocketSuffix, node.name);
}
