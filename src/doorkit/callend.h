// The ends of a call: the minute countdown and hang-up.
#pragma once

void CheckTimeLimit();
void StartTimeCount();   // the minute count starts from the current wall-clock minute
[[noreturn]] void HangUp();
[[noreturn]] void EndDoor(int code);     // flushes the link and ends the program
