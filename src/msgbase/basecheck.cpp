// Checking a base named by an area identifier with its format's reader.
#include "msgbase/basecheck.h"

#include "msgbase/area.h"
#include "msgbase/fidomsgread.h"
#include "msgbase/hudsonread.h"
#include "msgbase/jamread.h"

bool CheckArea(const std::string& id, BaseReport& report) {
  MsgFormat format;
  std::string location;
  int board = 0;
  if (!ParseAreaIdentifier(id, format, location, board)) return false;
  switch (format) {
    case MsgFormat::Hudson: CheckHudsonBase(location, board, report); break;
    case MsgFormat::Jam: CheckJamBase(location, report); break;
    case MsgFormat::FidoMsg: CheckFidoDirectory(location, report); break;
  }
  return true;
}
