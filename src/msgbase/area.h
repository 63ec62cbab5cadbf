// The message-base kit: one interface over Hudson, JAM and FidoNet *.MSG.
// An area is opened by its identifier ("h" + three-digit board + directory,
// "j" + JAM base path, "f" + *.MSG directory), one message is composed and
// appended under the format's lock, and the area is closed. A Hudson or JAM
// base that is missing from an existing directory is created empty, under the
// format's lock, as tossers do; a directory is never created.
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

// Splits an identifier; false when the letter or the Hudson board is wrong.
bool ParseAreaIdentifier(const std::string& id, MsgFormat& format, std::string& location, int& board);

// False: no such base (area.failure says why); nothing held.
bool MsgOpenArea(MsgArea& area, const std::string& id);
void MsgStartMessage(MsgArea& area);
void MsgAddText(MsgArea& area, const std::string& line);
void MsgAddKludge(MsgArea& area, const std::string& line);
void MsgSetFrom(MsgArea& area, const std::string& name);
void MsgSetTo(MsgArea& area, const std::string& name);
void MsgSetSubject(MsgArea& area, const std::string& subject);
void MsgSetPrivate(MsgArea& area, bool on);
void MsgSetDate(MsgArea& area, const std::string& mmddyy);
void MsgSetTime(MsgArea& area, const std::string& hhmmss);
void MsgSetLocal(MsgArea& area, bool on);
void MsgSetExport(MsgArea& area, bool on);
void MsgSetOrigin(MsgArea& area, const FidoAddress& a);
void MsgSetDestination(MsgArea& area, const FidoAddress& a);
// Appends the draft under the base's lock. 0 = appended. On any other result
// every base file is back at its length before the call, area.failure names
// the reason, and the area is closed (its files and lock released) as well.
int MsgWriteMessage(MsgArea& area);
void MsgCloseArea(MsgArea& area);

// Pieces shared by the formats.
struct DraftDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
DraftDate ParseDraftDate(const MsgDraft& d);   // YY < 80 is 20YY; bad parts give 0
int64_t CivilToEpoch(const DraftDate& t);       // seconds since 1970 as if UTC
DraftDate EpochToCivil(int64_t s);
bool IsKludge(const std::string& line);         // first byte 01h
std::string CutText(const std::string& s, size_t n);
