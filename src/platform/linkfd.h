// What a descriptor handed to the door is: a connected stream socket, a tty,
// the same file as another descriptor.
#pragma once

bool FdIsConnectedStreamSocket(int fd);   // fstat, SO_TYPE, getpeername
// "a socket", "a tty", or nullptr for anything else (a pipe, /dev/null, closed).
const char* FdLinkKind(int fd);
// Both descriptors are open on the same file or device (two opens of one pty count).
bool FdsSameFile(int a, int b);
// A second open of the tty on `fd`, write-only and non-blocking, with file
// flags of its own (O_NONBLOCK on the open file that `fd` shares with the BBS
// would reach the BBS too). -1 when fd is no tty or its tty cannot be opened
// again (no /proc, no permission, an exclusive line).
int OpenOwnTtyWriter(int fd);
