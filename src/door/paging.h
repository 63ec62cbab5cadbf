// Paging the sysop and the chat when he answers.
#pragma once

bool InPagingHours();               // now inside the configured paging hours
void PageSysop(unsigned duration);  // asks the reason, then up to `duration` beeping passes
