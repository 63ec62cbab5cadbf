// The node's status for the sysop tool, built from the call record; the
// console socket writes it out whenever it changes.
#include "doorkit/nodestatus.h"

#include "doorkit/callrecord.h"
#include "platform/consolesocket.h"
#include "platform/paths.h"
#include "platform/terminal.h"

namespace {

constexpr const char* kConsoleFolder = "console/";
bool gPageWaiting = false;

// A value on one line: control characters (a line end in a drop file name,
// 8-bit C1 controls) become blanks.
std::string OneLine(const std::string& s) {
  std::string r = s;
  for (char& c : r) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b < 32 || b == 127 || (b >= 0x80 && b < 0xA0)) c = ' ';
  }
  return r;
}

}  // namespace

std::string NodeStatusText() {
  std::string s;
  s += "caller=" + OneLine(gDoor.UserName) + "\n";
  s += "location=" + OneLine(gDoor.Location) + "\n";
  s += "timeleft=" + std::to_string(gDoor.TimeLeft) + "\n";
  s += std::string("page=") + (gPageWaiting ? "1" : "0") + "\n";
  s += "reason=" + (gPageWaiting ? OneLine(gDoor.ChatReason) : std::string()) + "\n";
  return s;
}

void NodeStatusPageWaiting(bool waiting) {
  gPageWaiting = waiting;
  ConsolePublishStatus();
}

void StartNodeConsole() {
  if (gTerm.present) return;  // the sysop has the door's own terminal
  gConsoleStatusSource = NodeStatusText;
  ConsoleStart(ProgramDirectory() + kConsoleFolder);
}
