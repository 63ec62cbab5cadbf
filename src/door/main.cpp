// orvel: the next-caller message door.
#include "door/doorapp.h"
#include "door/menu.h"
#include "door/startup.h"

int main() {
  DoorStartUp();
  ShowMenu();
  RunMainMenu();
  QuitDoor();
}
