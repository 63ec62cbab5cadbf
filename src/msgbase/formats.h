// What the three format files share inside the kit: byte order helpers, the
// JAM CRC, and each format's open and append.
#pragma once
#include <cstdint>
#include <string>

#include "msgbase/area.h"

bool HudsonOpen(MsgArea& area);
int HudsonAppend(MsgArea& area);
bool JamOpen(MsgArea& area);
int JamAppend(MsgArea& area);
bool FidoMsgOpen(MsgArea& area);
int FidoMsgAppend(MsgArea& area);

// Record why an open or append failed in area.failure and give `rc`.
// The I/O form adds the text of the last file call's errno.
int FailIo(MsgArea& area, const std::string& what);          // kMsgIoError
int FailDamaged(MsgArea& area, const std::string& finding);  // kMsgBaseDamaged
bool FailOpen(MsgArea& area, const std::string& what);       // false, with the errno text
// Last component of a path, for the reasons above.
std::string BaseName(const std::string& path);

// Little-endian fields in a byte buffer.
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// JAM CRC-32 of a text lower-cased A-Z only; 0xFFFFFFFF for an empty text.
uint32_t JamCrc(const std::string& s);

// Text of a Pascal string field of capacity `cap` at p (length byte first).
std::string GetPascal(const uint8_t* p, size_t cap);
void PutPascal(uint8_t* p, size_t cap, const std::string& s);
// Text of a NUL-terminated field of `width` bytes.
std::string GetCString(const uint8_t* p, size_t width);

// The message text as the format stores it: every line ended by CR.
std::string JoinLines(const std::vector<std::string>& lines, bool withKludges);
// Splits stored text at CR; LF is dropped and a NUL ends the text.
std::vector<std::string> SplitStoredText(const std::string& text);
