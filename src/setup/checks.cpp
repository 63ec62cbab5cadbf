// Where a setting typed here would not work in the door: the warning pop-up
// and the tests behind it (directories, message-base area, keys).
#include "setup/checks.h"

#include <string>

#include "config/config.h"
#include "platform/dosfile.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "setup/common.h"
#include "setupui/screen.h"
#include "setupui/windows.h"

namespace {

constexpr int kHudson = 1, kJam = 2;
constexpr int kFirstHudsonArea = 1, kLastHudsonArea = 200;
// The keys the door takes when it has no menu file of the sysop's: hot-key
// lines 1 to 8 in screen order (the sysop-message key is always its own).
constexpr const char* kBuiltInKeys = "QYWRUPG?";
constexpr int kLinesWithBuiltInKey = 8;

std::string LastComponent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ShowWarning(const std::string& text) {
  const int right = 6 + 10 + static_cast<int>(text.size());
  OpenWindowAt(4, 6, 10, right > 80 ? 80 : right, 12, "Warning!");
  WriteAt(7, 11, 12, 0, "!");
  WriteAt(8, 11, 14, 0, "Warning");
  WriteAt(15, 11, 12, 0, "!");
  WriteAt(16, 11, 11, 0, text.substr(0, 64));
  WaitAnyKey();
  CloseWindow(4);
}

void ShowDirectoryWarning() { ShowWarning(".Directory does not exist"); }

// Warns when the directory part of a path does not exist; a path without a
// directory part names the current directory.
void CheckPathDirectory(const std::string& path) {
  std::string dir = DirectoryPart(path);
  if (!dir.empty() && !DirectoryExists(dir)) ShowDirectoryWarning();
}

bool KeysClash(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && UpperCase(a) == UpperCase(b);
}

void CheckMsgBasePath(int type, const std::string& path) {
  // Hudson and *.MSG name a directory (a missing trailing "/" included);
  // a JAM path ends in the base name, so only its directory part counts.
  std::string dir = type == kJam ? DirectoryPart(path) : path;
  if (!dir.empty() && !DirectoryExists(dir)) ShowDirectoryWarning();
}

void CheckHudsonArea(const std::string& area) {
  int n = TextToNumber(area);
  if (n < kFirstHudsonArea || n > kLastHudsonArea) ShowWarning(".Area must be a number from 1 to 200");
}

bool DoorUsesBuiltInKeys() {
  // The door looks for the menu file as "name.*" from the node's directory;
  // only an absolute path can be looked at from here.
  std::string menu = gConfig.MenuFile.Text();
  if (menu.empty()) return true;
  if (menu[0] != '/') return false;
  std::string dir = DirectoryPart(menu);
  std::string wanted = UpperCase(StripExtension(LastComponent(menu)));
  std::string resolved = DosResolve(dir);
  if (!DosIsDirectory(resolved)) return true;
  for (const std::string& entry : DosListDirectory(resolved))
    if (UpperCase(StripExtension(entry)) == wanted && DosIsFile(resolved + "/" + entry)) return false;
  return true;
}

bool HotKeyIgnored(int line, const std::string& key) {
  if (line > kLinesWithBuiltInKey) return false;
  // An emptied key is replaced too: the function comes back under its letter.
  if (!key.empty() && UpperCase(key)[0] == kBuiltInKeys[line - 1]) return false;
  return DoorUsesBuiltInKeys();
}

void ShowIgnoredHotKeyNote(int line) {
  WriteAt(1, 25, 12, 0,
          PadCut(std::string(" No menu file of yours found: the door takes its built-in key ") +
                     kBuiltInKeys[line - 1] + " here",
                 80));
}

void CheckProtocolSlot(int slot) {
  const int i = slot - 1;
  std::string name = gConfig.ProtocolName[i].Text();
  if (name.empty() || name == "<FREE>") return;
  if (gConfig.ProtocolKey[i].IsEmpty() || gConfig.ProtocolCommand[i].IsEmpty())
    ShowWarning(".Without a key and a command callers never see it");
}
