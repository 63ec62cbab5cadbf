// orvelcfg: the sysop's setup program for ORVEL.CFG.
#include <cstdio>

#include "config/config.h"
#include "config/configload.h"
#include "platform/exit.h"
#include "platform/terminal.h"
#include "setup/mainmenu.h"

int main() {
  AbortOnConfigProblem = false;
  if (!TermOpen(-1)) {
    // Without a terminal nothing can be edited; the file is still created or
    // upgraded as on every start, so an installation script can run it.
    LoadConfig();
    std::fputs("ORVELCFG needs a terminal (80x25) to edit ORVEL.CFG.\n", stderr);
    ExitProgram(1);
  }
  RunSetup();
}
