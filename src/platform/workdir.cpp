/*
 * Resolves dir through DosResolve, then enters it; why is written only on failure.
 */
#include "platform/workdir.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dosfile.h"

bool ChangeWorkDirectory(const std::string& dir, std::string& why) {
  if (chdir(DosResolve(dir).c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}
