// The area identifier and the common composing interface; the append itself
// is the format's (hudson.cpp, jam.cpp, fidomsg.cpp).
#include "msgbase/area.h"

#include "msgbase/fidomsg.h"
#include "msgbase/hudson.h"
#include "msgbase/jam.h"

// Adds the "/" that ends a directory, as the identifier carries one.
static std::string WithSlash(const std::string& dir) {
  if (dir.empty() || dir.back() != '/') return dir + "/";
  return dir;
}

// On success format, location and board are all set; on failure format and location stay
// untouched, but board may already hold a rejected value. "h007/bbs/msg" gives board 7 and
// location "/bbs/msg/".
bool ParseAreaIdentifier(const std::string& id, MsgFormat& format, std::string& location, int& board) {
  if (id.empty()) return false;
  char letter = id[0];
  board = 0;
  if (letter == 'h' || letter == 'H') {
    if (id.size() < 4) return false;
    board = 0;
    for (int i = 1; i <= 3; ++i) {
      // Exactly three digits are required, so "h12/bbs" fails here on the slash instead of being
      // taken as board 12.
      if (id[i] < '0' || id[i] > '9') return false;
      board = board * 10 + (id[i] - '0');
    }
    if (board < 1 || board > 200) return false;
    format = MsgFormat::Hudson;
    location = WithSlash(id.substr(4));
    return true;
  }
  if (letter == 'j' || letter == 'J') {
    if (id.size() < 2) return false;
    format = MsgFormat::Jam;
    // No slash is added: a JAM location is a base path, not a directory.
    location = id.substr(1);
    return true;
  }
  if (letter == 'f' || letter == 'F') {
    format = MsgFormat::FidoMsg;
    location = WithSlash(id.substr(1));
    return true;
  }
  return false;
}

bool MsgOpenArea(MsgArea& area, const std::string& id) {
  // Back to defaults first, so no draft, failure text or open flag of an earlier use carries over.
  area = MsgArea{};
  if (!ParseAreaIdentifier(id, area.format, area.location, area.board)) {
    area.failure = id.empty() ? "no message base configured" : "bad area identifier \"" + id + "\"";
    return false;
  }
  bool ok = false;
  switch (area.format) {
    case MsgFormat::Hudson: ok = HudsonOpen(area); break;
    case MsgFormat::Jam: ok = JamOpen(area); break;
    case MsgFormat::FidoMsg: ok = FidoMsgOpen(area); break;
  }
  if (!ok) {
    // An opener may fail after it has put files in area.files; closing releases them and leaves
    // area.failure for the caller to read.
    MsgCloseArea(area);
    return false;
  }
  area.isOpen = true;
  return true;
}

// MsgAddText and MsgAddKludge only add to the list, so the draft is replaced whole before each
// message; otherwise lines still in it would come before the new ones.
void MsgStartMessage(MsgArea& area) { area.draft = MsgDraft{}; }
void MsgAddText(MsgArea& area, const std::string& line) { area.draft.lines.push_back(line); }
// Kludges share one list with the text, so the order of calls is their order in the draft.
void MsgAddKludge(MsgArea& area, const std::string& line) { area.draft.lines.push_back(line); }
void MsgSetFrom(MsgArea& area, const std::string& name) { area.draft.from = name; }
void MsgSetTo(MsgArea& area, const std::string& name) { area.draft.to = name; }
void MsgSetSubject(MsgArea& area, const std::string& subject) { area.draft.subject = subject; }
void MsgSetPrivate(MsgArea& area, bool on) { area.draft.isPrivate = on; }
void MsgSetDate(MsgArea& area, const std::string& mmddyy) { area.draft.date = mmddyy; }
void MsgSetTime(MsgArea& area, const std::string& hhmmss) { area.draft.time = hhmmss; }
void MsgSetLocal(MsgArea& area, bool on) { area.draft.isLocal = on; }
void MsgSetExport(MsgArea& area, bool on) { area.draft.isExport = on; }
void MsgSetOrigin(MsgArea& area, const FidoAddress& a) { area.draft.orig = a; }
void MsgSetDestination(MsgArea& area, const FidoAddress& a) { area.draft.dest = a; }

int MsgWriteMessage(MsgArea& area) {
  if (!area.isOpen) {
    area.failure = "area not open";
    return kMsgNotOpen;
  }
  area.failure.clear();
  // Starts as an error, so a format that no case handles cannot pass for an appended message.
  int rc = kMsgIoError;
  switch (area.format) {
    case MsgFormat::Hudson: rc = HudsonAppend(area); break;
    case MsgFormat::Jam: rc = JamAppend(area); break;
    case MsgFormat::FidoMsg: rc = FidoMsgAppend(area); break;
  }
  // A failed append must not keep files or locks that other nodes wait for.
  if (rc != 0) MsgCloseArea(area);
  // After a failure the area must be opened again; another write before that replaces the reason
  // with "area not open".
  return rc;
}

// Also works on a partly opened area, and a second call finds an empty list. The draft and the
// failure text are kept.
void MsgCloseArea(MsgArea& area) {
  for (SharedFile& f : area.files) SharedClose(f);
  area.files.clear();
  area.isOpen = false;
}
