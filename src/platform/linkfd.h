// What a descriptor handed to the door is: a connected stream socket, a tty.
#pragma once

bool FdIsConnectedStreamSocket(int fd);   // fstat, SO_TYPE, getpeername
// "a socket", "a tty", or nullptr for anything else (a pipe, /dev/null, closed).
const char* FdLinkKind(int fd);
