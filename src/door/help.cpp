// The two help pages (each function under the key configured for it) and the
// program information screen.
#include "door/help.h"

#include <sys/utsname.h>

#include <cctype>
#include <string>
#include <string_view>

#include "config/config.h"
#include "door/doorapp.h"
#include "doorkit/console.h"
#include "doorkit/external.h"
#include "doorkit/keys.h"

namespace {

constexpr std::string_view kHelpCredit = "       Written for Linux in C++20       ";
constexpr std::string_view kInfoCredit = "A next-caller message door for Linux BBS systems";
constexpr std::string_view kLibraryCredit = "Built on the ORVEL door kit for Linux";
#ifdef __clang__
constexpr std::string_view kCompilerCredit = "Compiled with Clang (clang), C++20";
#else
constexpr std::string_view kCompilerCredit = "Compiled with GNU C++ (g++), C++20";
#endif
static_assert(kHelpCredit.size() == 40 && kInfoCredit.size() == 48);
static_assert(kLibraryCredit.size() == 37 && kCompilerCredit.size() == 34);

constexpr std::string_view kHelpHeading = "                       Help With Functions";

constexpr std::string_view kQuitText[] = {" With this key you can go back to the BBS"};
constexpr std::string_view kPageText[] = {" Call Sysop for some help if you need this"};
constexpr std::string_view kWriteText[] = {
    " With this key you can write a message , after you've written this",
    "    you can press ESCape to  save your message"};
constexpr std::string_view kReadText[] = {
    " With this key you can Read the current message ,wich was already written"};
constexpr std::string_view kUploadText[] = {
    " With this key you can Upload a new message, This can be done by a ",
    "    Protocol like Zmodem , This file must be in ANSI/ASCII Format ",
    "    and may not be longer then 14 lines, it may also not have some ",
    "    Special codes like  CLS ,Home etc, ORVEL will try to filter these",
    "    codes . in the most cases the Result ansi will be messy "};
constexpr std::string_view kInfoText[] = {" With this key you can get some information about this door"};
constexpr std::string_view kLogoffText[] = {" With this key you can log-off directly from this door"};
constexpr std::string_view kHelpText[] = {" With this key you get this help text"};

constexpr std::string_view kSystemNames[] = {"Running under DOS", "Running under Windows",
                                             "Running under OS/2", "Running under Desqview",
                                             "Running under Topview"};
constexpr const char* kRunningUnder = "Running under ";
constexpr std::string_view kDrawnEnter = " <\xC4\xC4\xD9";

// Title with the credit line, and the heading; the top of both help pages.
void HelpPageTop() {
  ClearScreen();
  SetColor(11, 1);
  GotoXY(1, 1);
  WriteLine(std::string(kProgramTitle) + std::string(kHelpCredit));
  SetColor(11, 0);
  GotoXY(1, 2);
  WriteLine(kHelpHeading);
  WriteLine("");
}

// "[key]" and the entry's text lines; left out when the key is empty, unless
// the entry must always be shown.
template <size_t N>
void HelpEntry(const std::string& key, const std::string_view (&text)[N], bool always = false) {
  if (key.empty() && !always) return;
  SetColor(3, 0);
  WriteStr("[");
  SetColor(14, 0);
  WriteStr(key);
  SetColor(3, 0);
  WriteStr("]");
  for (std::string_view line : text) WriteLine(line);
  WriteLine("");
}

// "Press [ENTER] to continue" without a line end, then the wait.
void HelpPageEnd() {
  WriteLine("");
  WriteEnterPrompt();
  WaitForEnter();
}

// The first two numbers of a release text: "6.1.0-18-amd64" gives "6.1".
std::string MajorMinor(const std::string& release) {
  size_t end = 0;
  int dots = 0;
  while (end < release.size() && (std::isdigit(static_cast<unsigned char>(release[end])) || release[end] == '.')) {
    if (release[end] == '.' && ++dots == 2) break;
    ++end;
  }
  return end > 0 ? release.substr(0, end) : release;
}

// "Running under X vM.m": a multitasker found by its type; with none (as
// always on Linux) the system and its release as uname names them. A type
// outside 0-4 is reported as plain DOS.
std::string SystemLine() {
  utsname u{};
  if ((MultitaskerType == 0 || MultitaskerType >= 5) && uname(&u) == 0 && u.sysname[0] != '\0')
    return std::string(kRunningUnder) + u.sysname + " v" + MajorMinor(u.release);
  std::string_view name = MultitaskerType < 5 ? kSystemNames[MultitaskerType] : kSystemNames[0];
  return std::string(name) + " v" + IntToStr(MultitaskerVersion >> 8) + "." +
         IntToStr(MultitaskerVersion & 0xFF);
}

}  // namespace

void ShowHelp() {
  HelpPageTop();
  HelpEntry(gConfig.QuitKey.Text(), kQuitText, true);
  HelpEntry(gConfig.PageKey.Text(), kPageText);
  HelpEntry(gConfig.WriteKey.Text(), kWriteText);
  HelpEntry(gConfig.ReadKey.Text(), kReadText);
  HelpEntry(gConfig.UploadKey.Text(), kUploadText);
  HelpPageEnd();

  HelpPageTop();
  HelpEntry(gConfig.InfoKey.Text(), kInfoText);
  HelpEntry(gConfig.LogoffKey.Text(), kLogoffText);
  HelpEntry(gConfig.HelpKey.Text(), kHelpText);
  HelpPageEnd();
}

void ShowDoorInfo() {
  SetColor(7, 0);
  ClearScreen();
  SetColor(15, 0);
  WriteLine(kProgramTitle);
  WriteLine("");
  SetColor(11, 0);
  WriteLine(kInfoCredit);
  WriteLine("");
  SetColor(5, 0);
  WriteLine(kLibraryCredit);
  WriteLine("");
  SetColor(6, 0);
  WriteLine(kCompilerCredit);
  WriteLine("");
  SetColor(7, 0);
  WriteLine(SystemLine());
  WriteLine("");
  WriteLine("");
  SetColor(3, 0);
  WriteStr("Press");
  SetColor(14, 0);
  WriteStr(kDrawnEnter);
  SetColor(3, 0);
  WriteLine(" To continue ");
  WaitForEnter();
}
