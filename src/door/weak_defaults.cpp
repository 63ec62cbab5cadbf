// Stand-ins that keep the door linking while a function of the menu is not
// built yet; the real definition replaces each one.
#include <cstdint>
#include <string>

#include "door/doorapp.h"
#include "sysopmail/sysopmail.h"

__attribute__((weak)) void EditMessage() {}
__attribute__((weak)) void CreateMessageFiles() {}
__attribute__((weak)) void UploadMessage() {}
__attribute__((weak)) bool InPagingHours() { return false; }
__attribute__((weak)) void PageSysop(unsigned) {}
__attribute__((weak)) void ShowHelp() {}
__attribute__((weak)) void ShowDoorInfo() {}
__attribute__((weak)) void SendMessageToSysop(const std::string&, const std::string&, const std::string&,
                                              const std::string&, const std::string&, const std::string&,
                                              uint8_t, uint8_t) {}
