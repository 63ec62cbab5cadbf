// Reading the current next-caller message.
#pragma once

// Shows the message file of the first named output slot.
void ShowCurrentMessage();
