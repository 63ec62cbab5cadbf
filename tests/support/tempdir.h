// A unique temporary directory for one test, removed with everything in it
// when the object goes out of scope.
#pragma once
#include <string>

struct TempDir {
  std::string path;  // absolute, no trailing "/"

  TempDir();         // mkdtemp under $TMPDIR or /tmp
  ~TempDir();        // recursive removal
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // path + "/" + name
  std::string File(const std::string& name) const;
};

// Recursive removal of a file or directory tree (symlinks are not followed).
void RemoveTree(const std::string& path);
// Writes `data` to `path` (creates or truncates); false on failure.
bool WriteTextFile(const std::string& path, const std::string& data);
// Reads the whole file into `out`; false when it cannot be opened.
bool ReadTextFile(const std::string& path, std::string& out);
// The file's bytes, empty when it cannot be opened.
std::string FileText(const std::string& path);
// Reads `fd` up to its end (a pipe or socket until the writer closes it),
// adding to `out`; false when a read failed.
bool ReadToEnd(int fd, std::string& out);
// What `fd` gives up to its end or a failed read.
std::string ReadToEnd(int fd);
// Copies a file, keeping the mode bits (for copying build/orvel into a temp dir).
bool CopyFile(const std::string& from, const std::string& to);
