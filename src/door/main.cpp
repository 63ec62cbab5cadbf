// orvel: the next-caller message door.
#include "door/doorapp.h"
#include "door/menu.h"
#include "door/startup.h"

int main(int argc, char** argv) {
  TakeDoorArgument(argc, argv);
  DoorStartUp();
  ShowMenu();
  RunMainMenu();
  QuitDoor();
}
