// The inactivity limit: a caller who sends no key for 10 minutes is warned
// one minute before and then ends as at the time limit. A pty cannot report
// that the caller is gone, and some BBS packages never tell the door, so
// without it an abandoned door would sit out the whole time left.
#pragma once
#include <cstdint>

// The key wait's block: WaitForInput bounded so the warning and the end come
// on time; a key (the caller's or the sysop's) counts as activity, and so
// does any stretch the door spent not waiting for a key (output, a chat, a
// protocol driver).
void WaitForKeyOrIdleEnd(int timeoutMs);
// A key or anything else the caller did: the idle time starts again.
void NoteActivity();
// Sets the limit and the warning's lead (milliseconds); 0 restores 10 minutes
// and one minute.
void SetInactivityLimit(int64_t limitMs, int64_t warnBeforeMs);
