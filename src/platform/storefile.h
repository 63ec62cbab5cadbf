// File operations that report failure instead of ending the program: for
// writes whose failure must cost nothing (the next-caller message, its
// history, kept texts). Every call gives the system's error text in `why`.
#pragma once
#include <string>
#include <vector>

// A whole file written to a temporary name beside its target and flushed,
// waiting for StorePublish (rename over the target) or StoreDiscard.
struct StagedFile {
  std::string target;   // the name it gets (an existing case variant is replaced)
  std::string temp;     // the temporary name; empty once published or discarded
};

// Writes `data` to a fresh temporary file next to `path` (mode of an existing
// target, else 0666 less umask; `mode` >= 0 forces one) and fsyncs it.
bool StoreStage(StagedFile& f, const std::string& path, const std::string& data, std::string& why, int mode = -1);
bool StorePublish(StagedFile& f, std::string& why);   // rename into place, then fsync the directory
void StoreDiscard(StagedFile& f);                      // remove the temporary file

// Creates a directory with `mode` when it is missing; true when it is there.
bool StoreMakeDirectory(const std::string& path, int mode, std::string& why);
bool StoreRename(const std::string& from, const std::string& to, std::string& why);
bool StoreRemoveTree(const std::string& path);         // a file, or a directory with its files
bool StoreReadFile(const std::string& path, std::string& out, std::string& why);
// Writes a new file that must not exist yet (O_EXCL), flushed; false with
// errno text, "exists" when the name is taken.
bool StoreCreateNew(const std::string& path, const std::string& data, int mode, std::string& why, bool* exists = nullptr);
bool StoreIsDirectory(const std::string& path);
// Last component of the current directory (the node's directory name).
std::string StoreCurrentDirectoryName();
// Full path of the current directory ("" when it cannot be read).
std::string StoreCurrentDirectory();
// A new private directory `prefix` + random letters; "" with `why` on failure.
std::string StoreMakeTempDirectory(const std::string& prefix, std::string& why);
