// The one blocking wait of the program: poll() on the caller link, the sysop's
// terminal and any registered descriptor (a console socket), with a timeout.
// Every wait of the door and the setup program goes through here, so an idle
// program never spins.
#pragma once

using PollHandler = void (*)(int fd, short revents);

// Flushes pending output (link and local terminal), then blocks until input is
// ready on the link, the local terminal or a registered descriptor, or until
// timeoutMs (-1: no limit) passes. Ready registered descriptors get their
// handler called before returning. Returns true when link or key input waits.
bool WaitForInput(int timeoutMs);

void RegisterPollFd(int fd, PollHandler handler);
void UnregisterPollFd(int fd);
