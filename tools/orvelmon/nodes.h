// The running nodes as their status files in the console directory describe
// them, and the choice of one by what the sysop typed.
#pragma once
#include <map>
#include <string>
#include <vector>

struct NodeInfo {
  std::string name;                          // socket and status file name without suffix
  std::map<std::string, std::string> fields; // node, pid, viewer, caller, location, timeleft, page, reason
  std::string Get(const std::string& key) const;
  bool PageWaiting() const { return Get("page") == "1"; }
};

enum ConsoleDirState {
  kConsoleDirReady,    // there, ours, written by nobody else
  kConsoleDirMissing,  // no door has made it yet
  kConsoleDirUnsafe,   // not a directory, another user's, or writable by others (`why` says)
};
// Looks at the console directory without creating or changing anything.
ConsoleDirState LookAtConsoleDirectory(const std::string& dir, std::string& why);

// Nodes whose door is still running (its process lives and its socket is there), sorted by name.
std::vector<NodeInfo> ReadNodes(const std::string& consoleDir);
// The node meant by `what`: its number in the list (1, 2, ...), its name, its
// node directory, or a unique beginning of its name. False with `why` otherwise.
bool FindNode(const std::vector<NodeInfo>& nodes, const std::string& what, NodeInfo& found, std::string& why);
// A text from the door (CP437) for the sysop's terminal.
std::string ShowText(const std::string& cp437);
// A table column: the text cut to `width` characters (counted on the CP437
// text), shown as ShowText does, padded with blanks to `width` + 1.
std::string Column(const std::string& cp437, size_t width);
// The table that `orvelmon list` prints.
std::string NodeTable(const std::vector<NodeInfo>& nodes);
