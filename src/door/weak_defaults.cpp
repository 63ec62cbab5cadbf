// Stand-in that keeps the door linking while the sysop message is not built
// yet. A weak definition in this library hides the real one in a library
// linked later, so this file goes as soon as the real one exists.
#include <cstdint>
#include <string>

#include "sysopmail/sysopmail.h"

__attribute__((weak)) void SendMessageToSysop(const std::string&, const std::string&, const std::string&,
                                              const std::string&, const std::string&, const std::string&,
                                              uint8_t, uint8_t) {}
