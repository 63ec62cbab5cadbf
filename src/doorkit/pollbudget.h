// The key checks' poll budget: how long an empty KeyAvailable may answer
// without asking either side. Any pause of the door's spends it, so the next
// check after one asks at once.
#pragma once
#include <cstdint>

struct PollBudget {
  int64_t nextPollMs = 0;          // before this, an empty KeyAvailable answers without polling
  unsigned asksToClockRead = 0;    // asks left before the clock itself is read again
};
extern PollBudget gPollBudget;

// After a pause the next KeyAvailable asks both sides again at once.
void ForgetQuietKeyChecks();
