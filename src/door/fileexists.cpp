// FileExists: a DOS find-first on "name.*", without case.
#include "door/fileexists.h"

#include <string>

#include "config/config.h"
#include "platform/dosfile.h"
#include "platform/text.h"

// True when an ordinary file in the pattern's directory has the pattern's
// name without extension (compared upper-cased); an empty name never matches.
bool FileExists(const std::string& pattern) {
  size_t slash = pattern.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  std::string wanted = UpperCase(StripExtension(name));
  if (wanted.empty()) return false;
  std::string resolved = DosResolve(dir);
  if (!DosIsDirectory(resolved)) return false;
  std::string prefix = resolved;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (const std::string& entry : DosListDirectory(resolved)) {
    if (UpperCase(StripExtension(entry)) != wanted) continue;
    if (DosIsFile(prefix + entry)) return true;
  }
  return false;
}
