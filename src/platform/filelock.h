// Shared files of a message base: opened read/write by several nodes at once,
// written at explicit offsets under byte-range locks, flushed before the lock
// is let go. Errors are reported to the caller (a failed append is an
// ordinary result of the kit, not a run-time error).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SharedFile {
  int fd = -1;
  std::string name;
  std::string tempName;  // a named temporary file (when the file system has no O_TMPFILE)
};

bool SharedOpen(SharedFile& f, const std::string& path, bool writable);  // false if it cannot be opened
bool SharedCreateNew(SharedFile& f, const std::string& path);            // O_CREAT|O_EXCL, mode 0644 less umask
bool SharedCreateEmptyIfMissing(const std::string& path);               // true if it exists afterwards
void SharedClose(SharedFile& f);
// Write lock, waited for: tried again every 50 ms while another process holds
// it. Before each retry the wait policy runs (it may end the program: carrier,
// time limit, SIGTERM); after the lock-wait limit the call gives up with
// errno EWOULDBLOCK. False on failure.
bool SharedLock(SharedFile& f, int64_t start, int64_t length);
bool SharedTryLock(SharedFile& f, int64_t start, int64_t length); // false when another process holds it
void SharedUnlock(SharedFile& f, int64_t start, int64_t length);
int64_t SharedSize(SharedFile& f);                                 // -1 on error
bool SharedReadAt(SharedFile& f, int64_t offset, void* buf, size_t n);        // exactly n bytes
bool SharedWriteAt(SharedFile& f, int64_t offset, const void* buf, size_t n); // exactly n bytes
bool SharedSync(SharedFile& f);
bool SharedTruncate(SharedFile& f, int64_t size);
// A new file without a name in `dir`, to be given its name once it is whole:
// SharedPublish links it as `path` and fails (errno EEXIST) if that exists.
// A crash before that leaves nothing behind.
bool SharedCreateTemp(SharedFile& f, const std::string& dir);
bool SharedPublish(SharedFile& f, const std::string& path);
void SharedDiscardTemp(SharedFile& f);  // closes it; removes a named temporary
bool SharedLinkNew(const std::string& from, const std::string& to);  // hard link; false if `to` exists
bool SharedRemove(const std::string& path);
bool SharedRename(const std::string& from, const std::string& to);
// Calls `fn` with every name in `dir` (no "." and ".."), in directory order.
void SharedScanDirectory(const std::string& dir, void (*fn)(const char* name, void* ctx), void* ctx);
// Modification and status-change times of a file or directory in nanoseconds.
bool SharedFileTimes(const std::string& path, int64_t& mtimeNs, int64_t& ctimeNs);
int SharedLastError();
// What a program does while a lock wait goes on; false gives up at once.
using LockWaitPolicy = bool (*)();
void SharedSetLockWaitPolicy(LockWaitPolicy policy);
// The longest lock wait: 30 s (a tosser run), or ORVEL_LOCK_WAIT_MS.
int64_t SharedLockWaitLimitMs();
bool SharedLockTimedOut();   // a SharedLock gave up waiting since the last SharedForgetLockTimeout
void SharedForgetLockTimeout();
// `name` as a full path: relative names are taken in the current directory.
std::string SharedFullPath(const std::string& name);                                               // errno of the last failing call

// Test hook for crash tests: the Nth file call from now (open, lock, read,
// write, sync, link, ...) ends the process with _exit(kFaultExitCode) before
// it runs. 0 switches the hook off.
constexpr int kFaultExitCode = 86;
void SharedFaultAfterCalls(int n);
