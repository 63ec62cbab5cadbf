// What the three format files and their readers share inside the kit: byte
// order helpers, the JAM CRC, stored text, the draft's date, failure reasons.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/message.h"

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

// Size of a base file, -1 when it is not there.
int64_t SizeIfThere(const std::string& path);

// Text of a Pascal string field of capacity `cap` at p (length byte first).
std::string GetPascal(const uint8_t* p, size_t cap);
void PutPascal(uint8_t* p, size_t cap, const std::string& s);
// Text of a NUL-terminated field of `width` bytes.
std::string GetCString(const uint8_t* p, size_t width);

// The message text as the format stores it: every line ended by CR.
std::string JoinLines(const std::vector<std::string>& lines, bool withKludges);
// Splits stored text at CR; LF is dropped and a NUL ends the text.
std::vector<std::string> SplitStoredText(const std::string& text);

// The draft's date and text as the formats store them.
struct DraftDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
DraftDate ParseDraftDate(const MsgDraft& d);   // YY < 80 is 20YY; bad parts give 0
int64_t CivilToEpoch(const DraftDate& t);       // seconds since 1970 as if UTC
bool IsKludge(const std::string& line);         // first byte 01h
std::string CutText(const std::string& s, size_t n);
