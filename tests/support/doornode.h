// A door directory (a copy of build/orvel with its ORVEL.CFG), a node
// directory with a drop file, and a message slot, in one temporary tree.
#pragma once
#include <string>
#include <vector>

#include "support/tempdir.h"

struct DoorNode {
  TempDir dir;
  std::string doorDir;   // dir/door: orvel, ORVEL.CFG
  std::string nodeDir;   // dir/node: the drop file, ORVEL.LOG
  std::string slot;      // dir/messages/msg: output slot 1 (msg.ANS, msg.asc)

  DoorNode();            // copies the door; false results show in Ready()
  bool Ready() const { return ready; }
  std::string Door() const { return doorDir + "/orvel"; }

  // ORVEL.CFG: the defaults, slot 1, LogFile ORVEL.LOG, then `fields` (Field=value).
  bool WriteConfig(const std::vector<std::string>& fields = {});
  // DORINFO1.DEF: COM1 at 2400 bps (or COM0, 0 BAUD when local).
  bool WriteDorinfo(bool remote = true, int graphics = 1, int minutes = 60);
  bool WriteMessage(const std::string& ans, const std::string& asc = "");
  std::string Log() const;

 private:
  bool ready = false;
};
