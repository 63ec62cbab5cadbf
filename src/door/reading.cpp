// Reading the current next-caller message: the first named output slot.
#include "door/reading.h"

#include <string>

#include "config/config.h"
#include "doorkit/callrecord.h"
#include "doorkit/console.h"
#include "doorkit/keys.h"
#include "doorkit/showfile.h"

// Shows the message file of the first named slot; waits for ENTER afterwards
// unless CtrlASeen says the wait already happened (or is not wanted).
void ShowCurrentMessage() {
  ClearScreen();
  for (const auto& slot : gConfig.OutputFile) {
    if (slot.IsEmpty()) continue;
    uint8_t key = 0;
    ShowFile(slot.Text() + (gDoor.Ansi ? ".ANS" : ".ASC"), MakeKeySet("\r"), key);
    break;
  }
  if (!gDoor.CtrlASeen) WaitForEnter();
}
