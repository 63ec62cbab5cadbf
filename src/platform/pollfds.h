// Descriptors that the one blocking wait (events.h) polls besides the caller
// link and the sysop's terminal, each with the handler it calls when ready: a
// console socket and its viewer, the terminal's resize signal. Registered from
// below the wait, so the terminal needs nothing of it.
#pragma once
#include <vector>

using PollHandler = void (*)(int fd, short revents);

struct PolledFd {
  int fd;
  PollHandler handler;
};

void RegisterPollFd(int fd, PollHandler handler);   // a second registration replaces the handler
void UnregisterPollFd(int fd);
// The registered descriptors in the order they were first registered.
const std::vector<PolledFd>& PolledFds();
