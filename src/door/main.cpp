// orvel: the next-caller message door.
#include "door/doorapp.h"
#include "door/menu.h"
#include "door/startup.h"
#include "platform/link.h"

namespace {
// A BBS may hang up within the first milliseconds: the hang-up handling is
// in place before any other static initialiser runs, so an early SIGHUP or
// SIGTERM ends the door through the carrier check (exit 0), not by the signal.
__attribute__((constructor(101))) void CatchHangupsFirst() { LinkCatchSignals(); }
}  // namespace

int main(int argc, char** argv) {
  LinkCatchSignals();
  TakeDoorArgument(argc, argv);
  DoorStartUp();
  ShowMenu();
  RunMainMenu();
  QuitDoor();
}
