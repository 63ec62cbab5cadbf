// JAM message base (<base>.jhr, .jdt, .jdx, .jlr): layout constants, opening and appending.
#pragma once
#include <cstddef>
#include <cstdint>

#include "msgbase/message.h"

enum JamFile { kJamHdr = 0, kJamTxt, kJamIdx };
constexpr const char* kJamExtensions[4] = {".jhr", ".jdt", ".jdx", ".jlr"};

constexpr size_t kJamAreaHeaderSize = 1024;
constexpr size_t kJamMsgHeaderSize = 76;
constexpr size_t kJamIdxSize = 8;
constexpr size_t kJamLastReadSize = 16;
constexpr uint32_t kJamNone = 0xFFFFFFFFu;

// Area header offsets.
constexpr size_t kJaDateCreated = 4, kJaModCounter = 8, kJaActiveMsgs = 12, kJaPasswordCrc = 16,
                 kJaBaseMsgNum = 20;
// Message header offsets.
constexpr size_t kJmRevision = 4, kJmSubfieldLen = 8, kJmTimesRead = 12, kJmMsgIdCrc = 16,
                 kJmReplyCrc = 20, kJmReplyTo = 24, kJmReply1st = 28, kJmReplyNext = 32,
                 kJmDateWritten = 36, kJmDateReceived = 40, kJmDateProcessed = 44,
                 kJmMessageNumber = 48, kJmAttribute = 52, kJmAttribute2 = 56, kJmOffset = 60,
                 kJmTxtLen = 64, kJmPasswordCrc = 68, kJmCost = 72;

// Subfield ids.
constexpr uint16_t kJsOAddress = 0, kJsDAddress = 1, kJsSender = 2, kJsReceiver = 3, kJsMsgId = 4,
                   kJsReplyId = 5, kJsSubject = 6, kJsPid = 7, kJsTrace = 8, kJsEnclosedFile = 9,
                   kJsEnclosedFreq = 11, kJsEnclosedWcard = 12, kJsEnclosedIndirect = 13,
                   kJsFtsKludge = 2000, kJsSeenBy = 2001, kJsPath = 2002, kJsFlags = 2003,
                   kJsTzUtc = 2004;

// Attribute bits.
constexpr uint32_t kJamLocal = 0x00000001u, kJamPrivate = 0x00000004u, kJamFileRequest = 0x00001000u,
                   kJamFileAttach = 0x00002000u, kJamDeleted = 0x80000000u;

// Opening an area of this format (its files, created empty where missing) and
// appending the draft under the format's lock; see MsgOpenArea/MsgWriteMessage.
bool JamOpen(MsgArea& area);
int JamAppend(MsgArea& area);
