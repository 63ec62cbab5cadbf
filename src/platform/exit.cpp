// The exit hooks and the one way out.
#include "platform/exit.h"

#include <unistd.h>

#include <vector>

namespace {

std::vector<void (*)()> gExitFlushes;   // oldest first
std::vector<void (*)()> gExitHooks;     // run from the back

}  // namespace

void AddExitHook(void (*restore)(), void (*flush)()) {
  if (flush) gExitFlushes.push_back(flush);
  if (restore) gExitHooks.push_back(restore);
}

void RunExitHooks() {
  // Each hook is taken off before it runs, so a hook that ends the program
  // again cannot run twice.
  while (!gExitFlushes.empty()) {
    void (*flush)() = gExitFlushes.front();
    gExitFlushes.erase(gExitFlushes.begin());
    flush();
  }
  while (!gExitHooks.empty()) {
    void (*hook)() = gExitHooks.back();
    gExitHooks.pop_back();
    hook();
  }
}

void ExitProgram(int code) {
  RunExitHooks();
  _exit(code);
}
