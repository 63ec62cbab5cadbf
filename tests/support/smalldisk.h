// Real full disks and read-only file systems for tests, without touching the
// rest of the machine: everything happens in a child process with its own
// mount namespace, where `dir` gets a small tmpfs.
#pragma once
#include <functional>
#include <string>

enum DiskTrouble {
  kDiskFull,      // after `prepare`, the tmpfs is filled up with a filler file
  kDiskReadOnly,  // after `prepare`, the tmpfs is remounted read-only
};

struct DiskTrialResult {
  bool supported = false;  // false when mounting was refused (not root): skip the test
  int actionExit = -1;     // exit code of the process that ran `action` (-1: killed by a signal)
  bool checkPassed = false;
};

// In a child with a private mount namespace: mounts a 64 KiB tmpfs on `dir`
// (which must exist), runs `prepare` (which writes the files the test wants to
// see kept), causes the trouble, runs `action` in a grandchild (it is expected
// to end the process, e.g. through a run-time error; returning means exit 0),
// then runs `check` (true when the files are as they should be).
DiskTrialResult RunWithDiskTrouble(const std::string& dir, DiskTrouble trouble,
                                   const std::function<void()>& prepare,
                                   const std::function<void()>& action,
                                   const std::function<bool()>& check);
