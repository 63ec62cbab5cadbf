// The message and the area as the message-base kit holds them: the FidoNet
// address, the draft being composed, the open area with its files, and the
// results of a write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/filelock.h"

enum class MsgFormat { Hudson, Jam, FidoMsg };

struct FidoAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
};
bool operator==(const FidoAddress& a, const FidoAddress& b);
std::string AddressText(const FidoAddress& a);  // zone:net/node[.point]

// The message being composed. Lines are kept in order; a kludge line is the
// whole line with its leading 01h.
struct MsgDraft {
  std::string from, to, subject;
  bool isPrivate = false, isLocal = false, isExport = false;
  std::string date;  // MM-DD-YY
  std::string time;  // HH:MM:SS
  FidoAddress orig, dest;
  std::vector<std::string> lines;
};

struct MsgArea {
  MsgFormat format = MsgFormat::Hudson;
  std::string location;  // Hudson/*.MSG directory with "/", or JAM base path
  int board = 0;         // Hudson only
  bool isOpen = false;
  MsgDraft draft;
  std::vector<SharedFile> files;  // the format's files while the area is open
  std::string failure;            // why the last open or write failed, for the log
};

// Results of MsgWriteMessage besides 0 = appended.
constexpr int kMsgNotOpen = 1;
constexpr int kMsgBaseDamaged = 2;  // sizes or headers that an append must not build on
constexpr int kMsgBaseFull = 3;     // numbers or blocks would overflow the format
constexpr int kMsgIoError = 4;
constexpr int kMsgLockFailed = 5;
