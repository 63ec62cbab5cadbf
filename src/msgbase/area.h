// The message-base kit: one interface over Hudson, JAM and FidoNet *.MSG.
// An area is opened by its identifier ("h" + three-digit board + directory,
// "j" + JAM base path, "f" + *.MSG directory), one message is composed and
// appended under the format's lock, and the area is closed. A Hudson or JAM
// base that is missing from an existing directory is created empty, under the
// format's lock, as tossers do; a directory is never created.
#pragma once
#include <string>

#include "msgbase/message.h"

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
