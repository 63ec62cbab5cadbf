// Hudson message base (MSGINFO.BBS, MSGIDX.BBS, MSGTOIDX.BBS, MSGHDR.BBS,
// MSGTXT.BBS in one directory, boards 1 to 200): record layout constants, opening and appending.
#pragma once
#include <cstddef>
#include <cstdint>

#include "msgbase/message.h"

constexpr const char* kHudsonFiles[5] = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS",
                                         "MSGTXT.BBS"};
enum HudsonFile { kHudInfo = 0, kHudIdx, kHudToIdx, kHudHdr, kHudTxt };

constexpr size_t kHudsonInfoSize = 406;
constexpr size_t kHudsonIdxSize = 3;
constexpr size_t kHudsonToIdxSize = 36;
constexpr size_t kHudsonHdrSize = 187;
constexpr size_t kHudsonBlockSize = 256;
// Record sizes of the five files, in HudsonFile order (MSGTXT: a block).
constexpr size_t kHudsonRecordSize[5] = {kHudsonInfoSize, kHudsonIdxSize, kHudsonToIdxSize, kHudsonHdrSize,
                                         kHudsonBlockSize};
constexpr int64_t kHudsonLockOffset = 407;  // one byte of MSGINFO.BBS, past its end
constexpr const char* kHudsonUnlockFile = "MBUNLOCK.NOW";  // asks the lock's holder to let go
constexpr uint16_t kHudsonDeletedNum = 0xFFFF;
constexpr int kHudsonMaxNum = 32767;

// MSGHDR.BBS field offsets.
constexpr size_t kHhMsgNum = 0, kHhPrevReply = 2, kHhNextReply = 4, kHhTimesRead = 6,
                 kHhStartBlock = 8, kHhNumBlocks = 10, kHhDestNet = 12, kHhDestNode = 14,
                 kHhOrigNet = 16, kHhOrigNode = 18, kHhDestZone = 20, kHhOrigZone = 21,
                 kHhCost = 22, kHhMsgAttr = 24, kHhNetAttr = 25, kHhBoard = 26, kHhPostTime = 27,
                 kHhPostDate = 33, kHhWhoTo = 42, kHhWhoFrom = 78, kHhSubject = 114;

// MsgAttr bits.
constexpr uint8_t kHudDeleted = 0x01, kHudNetmail = 0x04, kHudPrivate = 0x08, kHudReceived = 0x10,
                  kHudUnsentEcho = 0x20, kHudLocal = 0x40;

// Opening an area of this format (its files, created empty where missing) and
// appending the draft under the format's lock; see MsgOpenArea/MsgWriteMessage.
bool HudsonOpen(MsgArea& area);
int HudsonAppend(MsgArea& area);
