// orvelcfg: the setup program (start-up only for now).
#include "config/config.h"
#include "platform/pcscreen.h"
#include "platform/runerror.h"
#include "platform/terminal.h"

int main() {
  AbortOnConfigProblem = false;
  PcReset();
  TermOpen(-1);
  LoadConfig();
  ExitProgram(0);
}
