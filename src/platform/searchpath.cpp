// PATH for child programs, changed around one run and put back afterwards.
#include "platform/searchpath.h"

#include <cstdlib>

namespace {
const char* const kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
}

void SearchPathPrepend(SearchPathSave& save, const std::string& dir) {
  save = SearchPathSave{};
  // A refused `dir` leaves `changed` false, so SearchPathRestore does nothing.
  if (dir.empty() || dir.find(':') != std::string::npos) return;
  const char* old = std::getenv("PATH");
  save.had = old != nullptr;
  if (old) save.value = old;
  // With PATH unset or empty, "/d" gives "/d:/usr/local/bin:/usr/bin:/bin"; a bare trailing colon
  // would mean the current directory.
  std::string path = dir + ":" + (old && *old ? std::string(old) : std::string(kDefaultPath));
  save.changed = setenv("PATH", path.c_str(), 1) == 0;
}

void SearchPathRestore(SearchPathSave& save) {
  if (!save.changed) return;
  // An unset PATH goes back to unset, not to empty.
  if (save.had) setenv("PATH", save.value.c_str(), 1);
  else unsetenv("PATH");
  save.changed = false;
}
