// The built-in main menu screen and the choice between it and the sysop's own.
#include "door/menu.h"

#include <string>

#include "config/config.h"
#include "door/doorapp.h"
#include "door/fileexists.h"
#include "doorkit/console.h"
#include "doorkit/keys.h"
#include "doorkit/showfile.h"

namespace {

const std::string kEsc = "\x1b";
const std::string kBorder = kEsc + "[0;36;44m";   // cyan on blue
const std::string kShadow = kEsc + "[1;30;40m" + "\xDB" + "   ";

struct MenuButton {
  char key;
  const char* label;
};

constexpr MenuButton kButtonRows[5][2] = {
    {{'W', "Write New Message"}, {'U', "Upload New Message"}},
    {{'R', "Read Current message"}, {'?', "Some Help"}},
    {{'P', "Program Info"}, {'G', "Log Out"}},
    {{'Y', "Yell Sysop"}, {'Q', "Quit"}},
    {{'S', "Send message to sysop"}, {0, nullptr}},
};

std::string Blanks(int n) { return std::string(n, ' '); }
std::string Chars(char c, int n) { return std::string(n, c); }

// One line of a button (line 0 top, 1 middle, 2 bottom): key box, blank, label box.
std::string ButtonLine(const MenuButton& b, int line) {
  if (line == 0)
    return kEsc + "[37m" + "\xDA\xC4\xC4\xC4" + kEsc + "[30m" + "\xBF" + " " + kEsc + "[37m" + "\xDA" +
           Chars('\xC4', 23) + kEsc + "[30m" + "\xBF";
  if (line == 1) {
    std::string label = b.label;
    label.resize(22, ' ');
    return kEsc + "[37m" + "\xB3" + " " + kEsc + "[1;33m" + b.key + " " + kEsc + "[0;30;44m" + "\xB3" + " " +
           kEsc + "[37m" + "\xB3" + " " + kEsc + "[1m" + label + kEsc + "[0;30;44m" + "\xB3";
  }
  return kEsc + "[37m" + "\xC0" + kEsc + "[30m" + "\xC4\xC4\xC4\xD9" + " " + kEsc + "[37m" + "\xC0" + kEsc +
         "[30m" + Chars('\xC4', 23) + "\xD9";
}

// Three lines of a button row; the right button may be missing.
std::string ButtonRow(const MenuButton& left, const MenuButton& right) {
  std::string s;
  for (int line = 0; line < 3; ++line) {
    s += kBorder + "\xBA" + Blanks(4) + ButtonLine(left, line);
    if (right.label)
      s += Blanks(2) + ButtonLine(right, line) + Blanks(6);
    else
      s += Blanks(39);
    s += kEsc + "[36m" + "\xBA" + kShadow;
  }
  return s;
}

}  // namespace

std::string BuiltInMenu() {
  std::string s;
  s += kEsc + "[40m" + kEsc + "[2J" + kEsc + "[H" + kBorder + "\xC9" + Chars('\xCD', 74) + "\xBB" + kEsc + "[40m" + Blanks(4);
  s += kEsc + "[44m" + "\xBA" + Blanks(13) + kEsc + "[1m" + kProgramTitle + Blanks(21) + kBorder + "\xBA" + kShadow;
  s += kBorder + "\xBA" + Blanks(21) + kEsc + "[1m" + kMenuCredit + Blanks(32) + kBorder + "\xBA" + kShadow;
  s += kBorder + "\xCC" + Chars('\xCD', 74) + "\xB9" + kShadow;
  s += kBorder + "\xBA" + Blanks(74) + "\xBA" + kShadow;
  for (const auto& row : kButtonRows) s += ButtonRow(row[0], row[1]);
  s += kBorder + "\xC8" + Chars('\xCD', 74) + "\xBC" + kShadow;
  s += " " + Chars('\xDF', 76) + kEsc + "[0m" + Blanks(3);
  return s;
}

// The sysop's own menu file when it is switched on and present, else the
// built-in screen.
void ShowMenu() {
  std::string menuFile = gConfig.MenuFile.Text();
  if (gConfig.OwnMenu && !menuFile.empty() && FileExists(menuFile + ".*")) {
    uint8_t key = 0;
    ShowFile(menuFile, MakeKeySet("\r"), key);
    return;
  }
  static const std::string menu = BuiltInMenu();
  WriteAnsi(menu);
}
