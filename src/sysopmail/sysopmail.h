// A private message to the sysop: the header screen, the 70-line editor and
// the posting into the configured message base.
#pragma once
#include <cstdint>
#include <string>

void SendMessageToSysop(const std::string& userName, const std::string& sysopName,
                        const std::string& msgBasePath, const std::string& originLine,
                        const std::string& fromAddress, const std::string& toAddress,
                        uint8_t msgBaseType, uint8_t msgBaseArea);
