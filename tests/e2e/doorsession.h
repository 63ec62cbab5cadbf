// The common steps of an end-to-end call through a door node: keys sent and
// their answer awaited, the quit key, files read back.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "door/menu.h"
#include "support/doornode.h"
#include "support/ptyprocess.h"
#include "support/tempdir.h"

struct DoorSession : ::testing::Test {
  static constexpr int kSessionWaitMs = 10000;
  DoorNode node;
  std::string menu = BuiltInMenu();
  std::string third;   // output slot 3

  // Sends keys and waits for `then` in what follows.
  void Keys(PtyProcess& door, const std::string& keys, const std::string& then) {
    size_t mark = door.callerOut.size();
    ASSERT_TRUE(PtyWrite(door, keys));
    ASSERT_TRUE(PtyReadUntil(door, then, kSessionWaitMs, mark)) << "after " << keys;
  }
  void Quit(PtyProcess& door) {
    ASSERT_TRUE(PtyWrite(door, "q"));
    ASSERT_TRUE(PtyWaitExit(door, kSessionWaitMs));
    EXPECT_EQ(door.exitCode, 0);
  }
  std::string File(const std::string& path) { return FileText(path); }
};
