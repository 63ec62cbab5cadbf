// An exclusive lock between door instances on different nodes, held on a lock
// file for as long as one of them works with a shared file (up.txt).
#pragma once
#include <string>

struct UploadLock {
  int fd = -1;
};

enum UploadLockResult {
  kUploadLockHeld,         // we hold it now
  kUploadLockBusy,         // another process holds it
  kUploadLockUnavailable,  // the lock file cannot be opened or locked at all
};

// One non-blocking attempt (flock LOCK_EX|LOCK_NB on `path`, created if missing).
UploadLockResult UploadLockTry(UploadLock& lock, const std::string& path);
// Lets the lock go (closing the file); nothing when it is not held.
void UploadLockRelease(UploadLock& lock);
