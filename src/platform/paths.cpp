// The program's own directory (from /proc/self/exe) and the directory test
// that matches names without case, as DOS paths in ORVEL.CFG expect.
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/dosfile.h"

bool DirectoryExists(const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '/') p.pop_back();
  std::string resolved = p.empty() ? p : DosResolve(p);
  struct stat st;
  return stat((resolved + "/.").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProgramDirectory() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string p(buf, static_cast<size_t>(n));
  // Characters go from the end, at least one, until a "/" ends it.
  do {
    p.pop_back();
  } while (!p.empty() && p.back() != '/');
  return p;
}
