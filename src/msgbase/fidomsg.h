// FidoNet stored messages (FTS-0001 *.MSG, one file per message): layout, opening and appending.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/message.h"

constexpr size_t kFidoHeaderSize = 190;
constexpr int kFidoFirstNumber = 2;      // 1.msg holds the tossers' high-water mark
constexpr int kFidoMaxNumber = 65535;    // reply links are 16 bits

// Header offsets.
constexpr size_t kFmFrom = 0, kFmTo = 36, kFmSubject = 72, kFmDateTime = 144, kFmTimesRead = 164,
                 kFmDestNode = 166, kFmOrigNode = 168, kFmCost = 170, kFmOrigNet = 172,
                 kFmDestNet = 174, kFmDestZone = 176, kFmOrigZone = 178, kFmDestPoint = 180,
                 kFmOrigPoint = 182, kFmReplyTo = 184, kFmAttribute = 186, kFmNextReply = 188;

// Our record of the highest number, valid while the directory is unchanged.
constexpr const char* kFidoHighWaterFile = ".orvelhw";
constexpr size_t kFidoHighWaterSize = 16;  // "OHW1", u32 highest, i64 directory mtime (ns)

constexpr uint16_t kFidoPrivate = 0x0001, kFidoLocal = 0x0100, kFidoUnused = 0x0400;

// The message number of a directory entry "<n>.msg" (any case), or -1.
int FidoMessageNumber(const char* name);

// Opening an area of this format (its files, created empty where missing) and
// appending the draft under the format's lock; see MsgOpenArea/MsgWriteMessage.
bool FidoMsgOpen(MsgArea& area);
int FidoMsgAppend(MsgArea& area);
