// orvelcfg: the sysop's setup program for ORVEL.CFG.
#include <cstdio>

#include "config/config.h"
#include "platform/terminal.h"
#include "setup/setup.h"

int main() {
  AbortOnConfigProblem = false;
  if (!TermOpen(-1)) {
    std::fputs("ORVELCFG needs a terminal (80x25) to run.\n", stderr);
    return 1;
  }
  RunSetup();
}
