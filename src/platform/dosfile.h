// Files with DOS name rules on a case-sensitive file system: names are matched
// case-insensitively, a create replaces a case variant, and whole files are
// replaced atomically. Errors other than "not there" on open end the program
// with a run-time error.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The existing path that matches `path` with every component compared without
// case, or `path` unchanged when nothing matches.
std::string DosResolve(const std::string& path);
// The name to create: the existing case variant of the last component if there
// is one (so it is replaced), the directories resolved as above.
std::string DosCreateName(const std::string& path);
bool DosIsFile(const std::string& path);          // after DosResolve
bool DosIsDirectory(const std::string& path);     // after DosResolve
std::vector<std::string> DosListDirectory(const std::string& dir);  // names, no "." and ".."

// Extension: what follows the last "." of the last path component ("" if none).
std::string FileExtension(const std::string& path);
// Path without the extension of its last component.
std::string StripExtension(const std::string& path);

struct DosFile {
  int fd = -1;
  std::string name;   // the resolved name, for error messages
};

bool DosOpenRead(DosFile& f, const std::string& path);   // false when it cannot be opened
// As DosOpenRead, but only a missing file gives false: one that is there and
// cannot be read (a directory, no access) ends the program with the run-time error.
bool DosOpenReadIfExists(DosFile& f, const std::string& path);
void DosCreate(DosFile& f, const std::string& path);     // truncate/create, run-time error on failure
void DosOpenAppend(DosFile& f, const std::string& path); // create if missing, O_APPEND
// Creates a new file for appending; false when it exists already (another
// program may have made it a moment ago), run-time error on other failures.
bool DosCreateNew(DosFile& f, const std::string& path);
// One record appended whole or not at all (the log): `path` is opened for
// appending, created when missing (then `header` goes in front), never
// through a symbolic link; a write that stops short is cut back so no torn
// line stays. Failing to open ends the program with the run-time error; a
// failed write returns false.
bool DosAppendRecord(const std::string& path, const std::string& header, const std::string& data);
size_t DosRead(DosFile& f, void* buf, size_t n);         // 0 at end; run-time error 100 on failure
void DosWrite(DosFile& f, const void* buf, size_t n);    // all bytes or run-time error (101 when full)
void DosClose(DosFile& f);                               // run-time error on a failing close
bool DosReadWhole(const std::string& path, std::string& out);  // false when it cannot be opened
// Appends `data` as DosAppendRecord does (whole or not at all, never through
// a symbolic link), `ifNew` before it when this call creates the
// file; false on any failure, never a run-time error (for a last line that
// must not change how the program ends).
bool DosAppendQuietly(const std::string& path, const std::string& ifNew, const std::string& data);
bool DosDelete(const std::string& path);                 // true when a file was removed

// The directory part of a path ("." for a bare name), without trailing "/".
std::string DosDirectoryOf(const std::string& path);
// A new file beside `target` named "." + its name + random letters, open for
// writing, with `mode` (< 0: the target's permissions, else 0666 less umask);
// -1 with errno when it cannot be made. Its name goes to `tempName`.
int DosCreateTempBeside(const std::string& target, int mode, std::string& tempName);
// Makes a rename in `dir` durable; a failure here loses nothing.
void DosSyncDirectory(const std::string& dir);

// Whole-file replace: data goes to a temporary file in the same directory,
// fsync, rename over the target. On any error the temporary is removed, the
// old file stays whole, and the program ends with the run-time error.
void DosWriteFileAtomic(const std::string& path, const std::string& data);

struct AtomicFile {
  DosFile tmp;
  std::string target;
};
void AtomicBegin(AtomicFile& af, const std::string& path);
void AtomicWrite(AtomicFile& af, const void* buf, size_t n);
void AtomicCommit(AtomicFile& af);   // fsync + rename; run-time error on failure
void AtomicAbandon(AtomicFile& af);  // remove the temporary file
