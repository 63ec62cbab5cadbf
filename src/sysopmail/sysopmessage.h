// A private message to the sysop: the header screen, the 70-line editor and
// the posting into the configured message base.
#pragma once
#include <cstdint>
#include <string>

constexpr int kSysopMessageLines = 70;
constexpr int kSysopLineWidth = 70;
constexpr const char* kSysopTextFile = "msgtxt.TMP";

// Kludge texts written into MSGTXT.TMP. The INTL and MSGID texts are prepared
// from the configured addresses; base type 3 turns the INTL pair round.
struct SysopKludges {
  std::string Intl;
  std::string MsgId;
  std::string Pid;
  std::string TearLine;
};
extern SysopKludges gSysopKludges;

void SendMessageToSysop(const std::string& userName, const std::string& sysopName,
                        const std::string& msgBasePath, const std::string& originLine,
                        const std::string& fromAddress, const std::string& toAddress,
                        uint8_t msgBaseType, uint8_t msgBaseArea);
void EditSysopMessage(const std::string& originLine);

// The bytes of MSGTXT.TMP for these lines (kludges, text, tear and origin lines).
std::string SysopMessageFileText(const SysopKludges& k, const std::string* lines, int count,
                                 const std::string& originLine);
