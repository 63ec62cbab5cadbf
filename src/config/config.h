// ORVEL.CFG: the one 2593-byte binary configuration record both programs read,
// its defaults, where it is, and saving (loading: configload.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// string[N] as stored: a length byte and N character bytes (CP437).
template <size_t N>
struct PString {
  uint8_t len;
  char text[N];
  std::string Text() const { return std::string(text, len > N ? N : len); }
  void Set(std::string_view s) {
    size_t n = s.size() > N ? N : s.size();
    len = static_cast<uint8_t>(n);
    std::memcpy(text, s.data(), n);
    std::memset(text + n, 0, N - n);
  }
  bool IsEmpty() const { return len == 0; }
};

#pragma pack(push, 1)
struct ConfigRecord {
  uint8_t versionLo, versionHi;           // Version, little-endian word
  PString<80> OutputFile[10];
  uint8_t OutputEnterPrompt[10];
  uint8_t DropFileType;                   // 1 DORINFO1.DEF, 2 DOOR.SYS, 3 DOOR32.SYS, 4 BBSDEV.DRP
  PString<80> MenuFile;
  PString<80> HeaderFile;
  PString<80> FooterFile;
  PString<80> ProtocolCommand[10];
  PString<8> ProtocolName[10];
  PString<1> ProtocolKey[10];
  PString<1> QuitKey;
  PString<1> PageKey;
  PString<1> WriteKey;
  PString<1> ReadKey;
  PString<1> UploadKey;
  PString<1> InfoKey;
  PString<1> LogoffKey;
  PString<1> HelpKey;
  PString<1> SysopMessageKey;
  uint8_t reserved1[2];
  uint8_t UploadEnabled;                  // switch 1
  uint8_t OwnMenu;                        // switch 2
  uint8_t OwnHeader;                      // switch 3
  uint8_t OwnFooter;                      // switch 4
  uint8_t ColourChoiceEnabled;            // switch 5
  uint8_t Switch6;                        // not used; cleared by the upgrade
  uint8_t Switches7to10[4];               // not used
  PString<80> LogFile;
  uint8_t PageStartHour;
  uint8_t PageStartMinute;
  uint8_t PageEndHour;
  uint8_t PageEndMinute;
  PString<80> MsgBasePath;
  uint8_t MsgBaseType;                    // 1 Hudson, 2 JAM, 3 *.MSG
  uint8_t MsgBaseArea;                    // Hudson board 1-200
  PString<70> OriginLine;
  PString<15> FromAddress;
  PString<15> ToAddress;
  uint8_t TextForeground;
  uint8_t TextBackground;
  PString<50> BbsName;
  uint8_t pageDurationLo, pageDurationHi; // PageDuration, little-endian word
  PString<250> ReservedText;

  uint16_t Version() const { return static_cast<uint16_t>(versionLo | (versionHi << 8)); }
  void SetVersion(uint16_t v) { versionLo = v & 0xFF; versionHi = v >> 8; }
  uint16_t PageDuration() const { return static_cast<uint16_t>(pageDurationLo | (pageDurationHi << 8)); }
  void SetPageDuration(uint16_t v) { pageDurationLo = v & 0xFF; pageDurationHi = v >> 8; }
};
#pragma pack(pop)

constexpr size_t kConfigSize = 2593;
constexpr uint16_t ConfigVersion = 3110;
static_assert(sizeof(ConfigRecord) == kConfigSize);
static_assert(offsetof(ConfigRecord, OutputFile) == 2);
static_assert(offsetof(ConfigRecord, OutputEnterPrompt) == 812);
static_assert(offsetof(ConfigRecord, DropFileType) == 822);
static_assert(offsetof(ConfigRecord, MenuFile) == 823);
static_assert(offsetof(ConfigRecord, HeaderFile) == 904);
static_assert(offsetof(ConfigRecord, FooterFile) == 985);
static_assert(offsetof(ConfigRecord, ProtocolCommand) == 1066);
static_assert(offsetof(ConfigRecord, ProtocolName) == 1876);
static_assert(offsetof(ConfigRecord, ProtocolKey) == 1966);
static_assert(offsetof(ConfigRecord, QuitKey) == 1986);
static_assert(offsetof(ConfigRecord, SysopMessageKey) == 2002);
static_assert(offsetof(ConfigRecord, UploadEnabled) == 2006);
static_assert(offsetof(ConfigRecord, ColourChoiceEnabled) == 2010);
static_assert(offsetof(ConfigRecord, Switch6) == 2011);
static_assert(offsetof(ConfigRecord, LogFile) == 2016);
static_assert(offsetof(ConfigRecord, PageStartHour) == 2097);
static_assert(offsetof(ConfigRecord, MsgBasePath) == 2101);
static_assert(offsetof(ConfigRecord, MsgBaseType) == 2182);
static_assert(offsetof(ConfigRecord, MsgBaseArea) == 2183);
static_assert(offsetof(ConfigRecord, OriginLine) == 2184);
static_assert(offsetof(ConfigRecord, FromAddress) == 2255);
static_assert(offsetof(ConfigRecord, ToAddress) == 2271);
static_assert(offsetof(ConfigRecord, TextForeground) == 2287);
static_assert(offsetof(ConfigRecord, TextBackground) == 2288);
static_assert(offsetof(ConfigRecord, BbsName) == 2289);
static_assert(offsetof(ConfigRecord, pageDurationLo) == 2340);
static_assert(offsetof(ConfigRecord, ReservedText) == 2342);

extern ConfigRecord gConfig;

void SetDefaults();                 // the default record, Version = ConfigVersion
void SaveConfig();                  // Version := ConfigVersion, atomic replace of ORVEL.CFG
std::string ConfigPath();           // ProgramDirectory() + "orvel.cfg", resolved without case
// Test seam: ConfigPath looks in `dir` (with a trailing "/") instead of the
// program's directory; "" goes back to ProgramDirectory.
void ConfigSetDirectory(const std::string& dir);
