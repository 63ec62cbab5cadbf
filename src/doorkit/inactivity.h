// The inactivity limit: a caller who sends no key for 10 minutes is warned
// one minute before and then ends as at the time limit. A pty cannot report
// that the caller is gone, and some BBS packages never tell the door, so
// without it an abandoned door would sit out the whole time left.
#pragma once
#include <cstdint>

// The key wait's block, in two steps around it. Before: ends the call or
// warns when the caller has been idle long enough, and gives `timeoutMs`
// bounded so the warning and the end come on time. Any stretch the door
// spent not waiting for a key (output, a chat, a protocol driver) counts as
// activity.
int IdleBoundedWait(int timeoutMs);
// After: a key waiting (the caller's or the sysop's) counts as activity.
void KeyWaitEnded(bool keyWaiting);
// A key or anything else the caller did: the idle time starts again.
void NoteActivity();
// Sets the limit and the warning's lead (milliseconds); 0 restores 10 minutes
// and one minute.
void SetInactivityLimit(int64_t limitMs, int64_t warnBeforeMs);
