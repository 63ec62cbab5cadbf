// Writing a whole buffer to a descriptor: the loop every blocking write of
// the programs needs (a signal may interrupt a call, a call may take part).
#pragma once
#include <cstddef>
#include <string_view>

// Writes `len` bytes of `data` to `fd`, again after EINTR and after a short
// write. Returns the bytes written: `len`, or fewer when a call failed, with
// errno saying why (ENOSPC for a write that took nothing).
size_t WriteAll(int fd, const void* data, size_t len);
inline bool WriteAll(int fd, std::string_view s) { return WriteAll(fd, s.data(), s.size()) == s.size(); }

// The same for a descriptor shared with others, which may be in non-blocking
// mode: on EAGAIN it waits until the descriptor takes more (its mode is not
// ours to change).
size_t WriteAllWaiting(int fd, const void* data, size_t len);
inline bool WriteAllWaiting(int fd, std::string_view s) {
  return WriteAllWaiting(fd, s.data(), s.size()) == s.size();
}
