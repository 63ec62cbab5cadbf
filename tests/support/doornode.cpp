/*
 * Lays out a temporary tree for running a door and writes the files it reads: configuration, drop
 * file and message. The constructor sets the paths and makes the directories, which the writing
 * methods rely on.
 */
#include "support/doornode.h"

#include <sys/stat.h>

#include "support/tmux.h"

DoorNode::DoorNode() {
  doorDir = dir.File("door");
  nodeDir = dir.File("node");
  slot = dir.File("messages/msg");
  // The chain stops at the first failure, and its order matters: the door directory has to exist
  // before the program is copied into it.
  ready = mkdir(doorDir.c_str(), 0755) == 0 && mkdir(nodeDir.c_str(), 0755) == 0 &&
          mkdir(dir.File("messages").c_str(), 0755) == 0 &&
          CopyFile(std::string(ORVEL_BUILD_DIR) + "/orvel", Door());
}

bool DoorNode::WriteConfig(const std::vector<std::string>& fields) {
  std::vector<std::string> argv = {std::string(ORVEL_BUILD_DIR) + "/orvel-mkcfg", doorDir + "/ORVEL.CFG",
                                   "OutputFile1=" + slot, "LogFile=ORVEL.LOG"};
  argv.insert(argv.end(), fields.begin(), fields.end());
  // Starts as a failure, so WriteConfig returns true only if RunCapture stores 0 here.
  int rc = -1;
  RunCapture(argv, &rc);
  return rc == 0;
}

bool DoorNode::WriteDorinfo(bool remote, int graphics, int minutes) {
  std::string s = "Test BBS\r\nBig\r\nChief\r\n";
  // Only the port and speed lines depend on remote; the lines after them keep their positions.
  s += remote ? "COM1\r\n2400 BAUD,N,8,1\r\n" : "COM0\r\n0 BAUD,N,8,1\r\n";
  s += "0\r\nNight\r\nOwl\r\nSpringfield\r\n" + std::to_string(graphics) + "\r\n10\r\n" + std::to_string(minutes) +
       "\r\n";
  return WriteTextFile(nodeDir + "/DORINFO1.DEF", s);
}

bool DoorNode::WriteMessage(const std::string& ans, const std::string& asc) {
  return WriteTextFile(slot + ".ANS", ans) && WriteTextFile(slot + ".asc", asc.empty() ? ans : asc);
}

std::string DoorNode::Log() const {
  std::string s;
  ReadTextFile(nodeDir + "/ORVEL.LOG", s);
  return s;
}
