// The key checks' poll budget, shared by the key input and the console's pauses.
#include "doorkit/pollbudget.h"

PollBudget gPollBudget;

void ForgetQuietKeyChecks() { gPollBudget = PollBudget{}; }
