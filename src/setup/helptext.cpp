/*
 * Turns a menu number and an item number into help text and draws it, either as one line on row 25
 * or as an eleven-line window that stays until a key is read. ShowItemHelp takes its text from
 * ItemHelpText, and ShowHelpScreen asks HelpScreenLine for one row at a time, which looks the
 * topic up through FindTopic. The texts carry the colour markers &, ^ and ~, which the two drawing
 * routines strip while they walk the characters. Both tables are constant and searched from the
 * top, so nothing is remembered from one call to the next. The tables number some fields
 * differently, so a caller may need two item numbers for one field.
 */
#include <cstddef>
#include <string>

#include "platform/pcscreen.h"
#include "setup/setup.h"
#include "setupui/keywait.h"
#include "setupui/screen.h"
#include "setupui/windows.h"

namespace {

// Shown on row 25 when kItemHelp has no entry for the pair, so a screen with an unlisted item
// still gets a readable line.
constexpr const char* kNotAvailable = "Function Not available  in this release";
// Counts characters of the source text, markers included, and not screen columns. Each marker
// therefore uses up one of the 79 without showing anything, and text beyond the 79th source
// character is not drawn unless markers right at the limit push the position past it.
constexpr int kHelpLineColumns = 79;
// Longer than the 79 positions the loop covers, because markers met at position 79 can move the
// reading position on by up to six, to 85. Real text, not just padding, may stand there, so it
// must not be cut off at 79.
constexpr size_t kHelpLineLength = 89;
// Source characters per help line, markers included. The window spans columns 7 to 73 and text
// starts in column 9, so 63 characters without markers end in column 71. A larger value needs a
// wider window in ShowHelpScreen.
constexpr size_t kHelpScreenLength = 63;
constexpr int kHelpLines = 11;
// Wildcard for HelpTopic::item, compared by FindTopic only. ItemHelpText does not know it, so an
// entry in kItemHelp with this value would match nothing but a request for item -1 itself.
constexpr int kAnyItem = -1;

// One row of the table behind row 25. The pair of menu and item is the key; if a pair were entered
// twice, the earlier row would win and the later one would never be shown.
struct ItemHelp {
  // Menu 0 is the main menu and 1 to 4 are the choices below it. In menus 1 and 3 the low items
  // are the sub-menu's own entries, and the tens group the fields of one screen: in menu 1, for
  // example, 11 to 14 are the switches and 41 to 43 the paging hours.
  int menu, item;
  // May hold the markers &, ^ and ~, which switch a colour on or off and take no column. They
  // cannot be used as ordinary punctuation, since ShowItemHelp treats one as a switch wherever it
  // stands in the text.
  const char* text;
};

// One-line help of each menu item and field, shown on row 25.
constexpr ItemHelp kItemHelp[] = {
    {0, 1, "General Settings"},  // main menu: General
    {0, 2, "Defines wich ansi/ascii files must created by ORVEL"},  // main menu: Ansis to Create
    {0, 3, "Specify Menu,Hotkeys,Footer and Header"},  // main menu: Input Files/Ansis
    {0, 4, "Configure Protocol settings"},  // main menu: Protocols
    {0, 5, "Some info about this program"},  // main menu: Info about this program
    {0, 6, "Quit - Leaves ORVELCFG and save Changes"},  // main menu: Quit
    {1, 1, "Miscellaneous settings"},  // General: Miscellaneous
    {1, 2, "Some Switches to enable/disable Features"},  // General: Switches
    {1, 3, "Setup Message-Base options"},  // General: Message-Base Settings
    {1, 4, "Configure Paging hours (Chat option)"},  // General: Paging hours
    {1, 11, "Use upload Function in ORVEL . ^Y^=Yes  ^N^=No"},  // Switches: upload
    {1, 12, "Use Own created menus in ORVEL . ^Y^=Yes ^N^=No"},  // Switches: own menus
    {1, 13, "Use own style Header in by ORVEL created ANSI/ASCII , ^Y^=Yes ^N^=No"},  // Switches: own header
    {1, 14, "Use own style Footer in by ORVEL created ANSI/ASCII , ^Y^=Yes ^N^=No"},  // Switches: own footer
    {1, 31, "Press [^ENTER^] to choose MsgAreatype And then use cursorkeys"},  // Message base: type
    {1, 32, "Path to your msg base (For jam also Filename without extensions)"},  // Message base: path
    {1, 33, "Areanumber to place message in (Hudson only)"},  // Message base: area
    {1, 34, "Originline you want to add to your msg's"},  // Message base: origin line
    {1, 35, "Fido Style Address from wich system this message was written (ex. 2:512/100)"},  // Message base: From address
    {1, 36, "Fido Style Address To wich system msg must written to (ex 2:512/100)"},  // Message base: To address
    {1, 41, "Enter Time to start chat       (^HH^:^MM^)"},  // Paging: start time
    {1, 42, "Enter Time to End chat         (^HH^:^MM^)"},  // Paging: end time
    {1, 43, "Length of Paging in seconds if user calls the sysop"},  // Paging: duration
    {1, 51, "Choose default foreground color of the text written by users   (^0^-^15^)"},  // Miscellaneous: foreground colour
    {1, 52, "Choose default background color of the text written by users   (^0^-^7^)"},  // Miscellaneous: background colour
    {1, 53, "Wich type Userfile must be used (^DORINFO1.DEF^/^DOOR.SYS^/^DOOR32.SYS^/^BBSDEV.DRP^)"},  // Miscellaneous: drop-file type
    {1, 54, "If you use DOOR.SYS, DOOR32.SYS or BBSDEV.DRP then fill in the bbs name"},  // Miscellaneous: BBS name
    {1, 55, "Path and Filename of logfile to create."},  // Miscellaneous: log file
    {2, 1, "Choose Free slot or one to edit and press ^ENTER^ to Change"},  // Output files: list
    {2, 2, "Enter Path and name of Ansis to create  ~NO Extensions~ allowed"},  // Output files: path being edited
    {2, 3, "Must ORVEL Add an enter to result ansi. ^Y^=YES ^N^=NO"},  // Output files: ENTER value being chosen
    {3, 1, "Enter Menu hotkeys"},  // Input Files: Menu Hot-Keys
    {3, 2, "Ansi Files For Menus/Header/Footer"},  // Input Files: FileNames
    {3, 11, "Key to Leave ORVEL   (~Recommended~)"},  // Hot keys: Quit
    {3, 12, "Key for Yelling Sysop (Chat)"},  // Hot keys: Yell Sysop
    {3, 13, "Key for Writing new messages (~Recommended~)"},  // Hot keys: Write New Message
    {3, 14, "Key for reading message (~Recommended~)"},  // Hot keys: Read Current Message
    {3, 15, "Key for uploading new messages"},  // Hot keys: Upload New Message
    {3, 16, "Key for Program info"},  // Hot keys: Program Info
    {3, 17, "Key for logoff function"},  // Hot keys: Log-off
    {3, 18, "Key for HELP function"},  // Hot keys: Help
    {3, 19, "Key for Write message to sysop function"},  // Hot keys: Write Msg to Sysop
    {3, 21, "Path & Filename of Menu-Ansi/Ascii               (~NO EXTENSION~)"},  // Menu files: menu
    {3, 22, "Path & Filename of Header-Ansi/Ascii             (~NO EXTENSION~)"},  // Menu files: header
    {3, 23, "Path & Filename of Footer-Ansi/Ascii             (~NO EXTENSION~)"},  // Menu files: footer
    {4, 1, "Choose Free slot or one you want to change,Press ^U^ to disable/enable Function"},  // Protocols: list
    {4, 11, "Name of Protocol"},  // Protocol: name
    {4, 12, "Key to start up Protocol"},  // Protocol: key
    {4, 13, "Command-line parameters for this protocol(^%P^=Comport,^%B^=Speed,^%U^=Username)"},  // Protocol: path
};

// One F1 window. The text is laid out by hand: a line is not wrapped, and what goes beyond 63
// source characters is cut off, so long sentences must be split here.
struct HelpTopic {
  // These numbers do not always match those in kItemHelp. The Quit hot key is item 11 there but
  // item 1 here, and the foreground colour is 51 there but 1 here, while the switches use 11 to 14
  // in both. Check what the calling screen passes before renumbering.
  int menu, item;   // item kAnyItem: every item of the menu
  // Give all eleven strings, with "" for a blank row. A shorter list would leave null pointers at
  // the end, and HelpScreenLine builds a std::string from the pointer, which is undefined for
  // null.
  const char* lines[kHelpLines];
};

// The F1 help windows: eleven lines of up to 63 characters per topic.
constexpr HelpTopic kHelpTopics[] = {
    {0, -1,  // Main menu (every item)
     {"",
      "",
      "Walk through menus with your cursor keys and press ^ENTER^ to",
      "access menus",
      "Press ^Escape^ to Quit program. If there are changes you",
      "will be asked if you want to save this",
      "",
      "Every function in ORVELCFG has his own Help Tekst",
      "Go with your cursor to that specific item and Press ^F~1",
      "~Don't~ Press Enter first",
      ""}},
    {1, 0,  // General sub-menu (navigation)
     {"",
      "",
      "",
      "",
      "Walk through menus with your cursor keys and press ^ENTER^ to",
      "access menus",
      "Press ^Escape^ to return to Main menu.",
      "",
      "",
      "",
      ""}},
    {1, 1,  // Miscellaneous: foreground colour
     {"Here you can specify the foreground color orvel must use when",
      "a use writes a message manually.",
      "Choose foreGround color .This may be a value between ^0^-^15^.",
      " ^0^=&Black&                   ^1^=&Blue&",
      " ^2^=&Green&                   ^3^=&Cyan&",
      " ^4^=&Red&                     ^5^=&Magenta&",
      " ^6^=&Brown&                   ^7^=&White&",
      " ^8^=&Dark-Gray&               ^9^=&Light-Blue& ",
      "^10^=&Light-Green&            ^11^=&Light-Cyan&",
      "^12^=&Light Red&              ^13^=&Light-Magenta&",
      "^14^=&Yellow&                 ^15^=&White&"}},
    {1, 2,  // Miscellaneous: background colour
     {"Here you can specify the background color orvel must use when",
      "a use writes a message manually.",
      "Choose BackGround color .This may be a value between ^0^-^7^.",
      " ^0^=&Black&                   ^1^=&Blue&",
      " ^2^=&Green&                   ^3^=&Cyan&",
      " ^4^=&Red&                     ^5^=&Magenta&",
      " ^6^=&Brown&                   ^7^=&White&",
      "",
      "",
      "",
      ""}},
    {1, 3,  // Miscellaneous: drop-file type
     {"",
      "Type of user input file:",
      "",
      "     Most BBS systems can create a Ascii Based file with",
      "     userinfo etc , ORVEL supports 4 types of DropFiles",
      "     &DORINFO1.DEF&, &DOOR.SYS&, &DOOR32.SYS& and &BBSDEV.DRP&.",
      "     You'll have to know wich Dropfile your bbs supports,",
      "     and then choose the right one. &DOOR32.SYS& and",
      "     &BBSDEV.DRP& may hand ORVEL the caller's socket; a",
      "     type unknown to this program is shown and kept.",
      ""}},
    {1, 4,  // Miscellaneous: BBS name
     {"",
      "",
      "BBS NAME :",
      "",
      "    If you use the &DOOR.SYS& or &DOOR32.SYS& dropfile you",
      "    must enter your BBS-name on this line (&BBSDEV.DRP&",
      "    names it, else this one is used). With &DORINFO1.DEF&",
      "    this function cannot be editted.",
      "",
      "",
      ""}},
    {1, 5,  // Miscellaneous: log file
     {"",
      "",
      "Enter full path and filename to your Log-file.",
      "If you run a multiline bbs ,do not add a Path",
      "Only a Filename is needed, because ASCII based files",
      "Cannot be shared.",
      "",
      "",
      "",
      "",
      ""}},
    {1, 11,  // Switches: upload function
     {"",
      "Enable Upload function :",
      "     If you want the upload function available in",
      "     ORVEL  choose ^YES^, else ^NO^. ORVEL has the abbillity",
      "     for uploading prepared Ansi/Ascii files .",
      "     These files may ~not~ be longer than ^14^ lines Text .",
      "     It also may not have special ansi-codes like &CLS&,&HOME&",
      "     etc , ORVEL will try to filter these codes but it",
      "     can result in a messy messages.",
      "",
      "         Use ^Y^/^N^ or ^SPACE^ to change value"}},
    {1, 12,  // Switches: own menus
     {"",
      "",
      "",
      "Use own style Menu's   :",
      "     If you want to use your own type menus you must",
      "     Choose ^YES^ , else ^NO^ .Note that the Hotkeys must",
      "     cooperate with your menu ansi.",
      "",
      "",
      "",
      "         Use ^Y^/^N^ or ^SPACE^ to change value"}},
    {1, 13,  // Switches: own header
     {"",
      "",
      "",
      "Use own style Header   :",
      "     If you want to use your own Header you must",
      "     Choose ^YES^ , else ^NO^ ",
      "     This file may ~not~ be longer than ^4^ lines text .",
      "",
      "",
      "",
      "         Use ^Y^/^N^ or ^SPACE^ to change value"}},
    {1, 14,  // Switches: own footer
     {"",
      "",
      "",
      "Use own style Footer   :",
      "     If you want to use your own Footer you must",
      "     Choose ^YES^ , else ^NO^ .",
      "     This file may ~not~ be longer than ^3^ lines text .",
      "",
      "",
      "",
      "         Use ^Y^/^N^ or ^SPACE^ to change value"}},
    {1, 31,  // Message base: type
     {"",
      "ORVEL has the abbility to send messages to the Sysop..",
      "",
      "ORVEL can handle up to 3 different types of Msgbases ",
      "     &HUDSON& ,&JAM& and &*.MSG&.",
      "Press ^ENTER^ .Then a pop-up menu will be shown.",
      "",
      "Here you can use the cursor-keys to choose your type of msgbase .",
      "make your choice and press ^ENTER^.",
      "",
      ""}},
    {1, 32,  // Message base: path
     {"",
      "Here you must specify the path to your Msgbase.",
      "If you choosed &HUDSON& as msg-base type you must only specify ",
      "the path to your &HUDSON& msg-base path",
      " (same as in your BBS-Setup)(i.e. C:\\RA\\MSGBASE\\)",
      "If you Choosed &JAM& you must specify the full path ^AND^ file-",
      "name (without extensions) to your &JAM& msgbase ",
      "(i.e C:\\RA\\MSGBASE\\JAM\\SYSOP).",
      "If you choosed &*.MSG& , you must specify the full path to your",
      "*.MSG directory (ie C:\\FD\\NETMAIL)",
      ""}},
    {1, 33,  // Message base: area
     {"",
      "",
      "If you choosed HUDSON , you must enter the Msg-Areanumber ",
      "This may be a number between ^1^-^200^",
      "",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {1, 34,  // Message base: origin line
     {"",
      "",
      "",
      "ORVEL can add a &Origin-line& to the messages",
      "here you can specify your own Origin.",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {1, 35,  // Message base: From address
     {"",
      "",
      "If you use &*.MSG& Msgbase type, you must also fill in ",
      "a &Fido&-Style &Netmail& address.",
      "Here you must fill in the address where the messages are",
      "written ^From^.",
      "",
      "",
      "",
      "(ie ~2:512/100~) ",
      ""}},
    {1, 36,  // Message base: To address
     {"",
      "",
      "If you use &*.MSG& Msgbase type, you must also fill in ",
      "a &Fido&-Style &Netmail& address.",
      "Here you must fill in the address where the messages are",
      "written ^To^.",
      "In most cases you can fill in the same address as in",
      "From-Address",
      "",
      "(ie ~2:512/100~) ",
      ""}},
    {1, 41,  // Paging: start time
     {"",
      "ORVEL has the abbility to &Page& the sysop .",
      "",
      "In this screen you must specify the Chat-Start Time",
      "This must be in a ^24^ hour format.",
      "First you must specify the &starting& hour (^0^-^23^)",
      "^0^ will be midnight",
      "Then press ^ENTER^ , then you must specify the",
      "&starting& minutes (^0^-^59^)",
      "",
      ""}},
    {1, 42,  // Paging: end time
     {"",
      "ORVEL has the abbility to &Page& the sysop .",
      "",
      "In this screen you must specify the &Chat-End& Time",
      "This must be in a ^24^ hour format.",
      "First you must specify the &ending& hour (^24^-^23^)",
      "^24^ will be midnight",
      "Then press ^ENTER^ , then you must specify the",
      "&ending& minutes (^0^-^59^)",
      "",
      ""}},
    {1, 43,  // Paging: duration
     {"",
      "ORVEL has the abbility to &Page& the sysop .",
      "",
      "In this screen you must specify the &Duration& Time",
      "of the paging time.",
      "This time is in &seconds&.",
      "Allowed values are between ^0^-^999^ seconds.",
      "",
      "",
      "",
      ""}},
    {2, 1,  // Output files (list)
     {"Orvel has the abillity to create one or more Ansi/Ascii files.",
      "In this field you can specify the names of them .First Choose",
      "a free slot,",
      "and press Enter,now you must fill in the full path",
      "and filename to the ansi you want to create,Do ~NOT~ add an ",
      "extension Orvel will handle this by himself,Then press ^Enter^,",
      "the cursor will be moved to the &ENTER& Column If you want let ",
      "ORVEL add an enter prompt to this ansi choose ^YES^ else ^NO^.",
      "If you let orvel create a &GOODBYE& ansi file, choose ^NO^",
      "else an user must press enter to log off..",
      "            &At Least& ^1^ Slot must be specifyed"}},
    {3, 0,  // Input Files sub-menu (navigation)
     {"",
      "",
      "",
      "",
      "Walk through menus with your cursor keys and press ^ENTER^ to",
      "access menus",
      "Press ^Escape^ to return to Main menu.",
      "",
      "",
      "",
      ""}},
    {3, 1,  // Hot keys: Quit
     {"In this menu you can specify the Hotkeys used in your own menu.",
      "",
      "Here you ~MUST~ specify the key for &Quit& function",
      "This key is ~RECOMMENDED~ , if you leave this blank the ",
      "^Q^ key will be used",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {3, 2,  // Hot keys: Yell Sysop
     {"In this menu you can specify the Hotkeys used in your own menu.",
      "",
      "Here you can specify the key for &Page& function",
      "If you leave this line ~blank~ this function will be",
      "                 ^DISABLED^",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {3, 3,  // Hot keys: Write New Message
     {"In this menu you can specify the Hotkeys used in your own menu.",
      "",
      "Here you ~MUST~ specify the key for &Write-Message& function",
      "This key is ~RECOMMENDED~ , if you leave this blank the ",
      "^W^ key will be used",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {3, 4,  // Hot keys: Read Current Message
     {"In this menu you can specify the Hotkeys used in your own menu.",
      "",
      "Here you ~MUST~ specify the key for &Read-Message& function",
      "This key is ~RECOMMENDED~ , if you leave this blank the ",
      "^R^ key will be used",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {3, 5,  // Hot keys: Upload New Message
     {"In this menu you can specify the Hotkeys used in your own menu.",
      "",
      "Here you can specify the key for the &upload& function",
      "This function only works if &upload&-function is ^Enabled^",
      "in General->Switches menu",
      "If you leave this line ~blank~ this function will be",
      "                 ^DISABLED^",
      "",
      "",
      "",
      ""}},
    {3, 6,  // Hot keys: Program Info
     {"In this menu you can specify the Hotkeys used in your own menu.",
      "",
      "Here you can specify the key for the &Program-Info& function",
      "If you leave this line ~blank~ this function will be",
      "                 ^DISABLED^",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {3, 7,  // Hot keys: Log-off
     {"In this menu you can specify the Hotkeys used in your own menu.",
      "",
      "Here you can specify the key for the &Log-Off& function",
      "If you leave this line ~blank~ this function will be",
      "                 ^DISABLED^",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {3, 8,  // Hot keys: Help
     {"In this menu you can specify the Hotkeys used in your own menu.",
      "",
      "Here you can specify the key for the &On-line Help& function",
      "If you leave this line ~blank~ this function will be",
      "                 ^DISABLED^",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {3, 9,  // Hot keys: Write Msg to Sysop
     {"In this menu you can specify the Hotkeys used in your own menu.",
      "",
      "Here you can specify the key for the &Send Msg to Sysop&",
      "function.",
      "If you leave this line ~blank~ this function will be",
      "                 ^DISABLED^",
      "",
      "",
      "",
      "",
      ""}},
    {3, 21,  // Menu files: menu
     {"",
      "Fill in the full path and Filename (&Without Extension&)",
      "to your Menu ansi file.",
      "~!~Note that a Menu Ansi file ^must^ contain all",
      "keys specifyed in OrvelCfg.",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {3, 22,  // Menu files: header
     {"",
      "Fill in the full path and Filename (&Without Extension&)",
      "to your Header ansi file.",
      "~!~Note that a Header Ansi file may ~not~ contain more",
      "than ^4^ lines text.",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {3, 23,  // Menu files: footer
     {"",
      "Fill in the full path and Filename (&Without Extension&)",
      "to your Footer ansi file.",
      "~!~Note that a Footer Ansi file may ~not~ contain more",
      "than ^3^ lines text.",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {4, 1,  // Protocols (list)
     {"Orvel can handle up to ^10^ protocols .",
      "",
      "In this menu you can ^ENABLE^/~DISABLE~ the upload",
      "function by pressing the ^U^ key on your keyboard.",
      "",
      "",
      "Choose a &Free& slot or one you want to edit",
      "and press ^ENTER^ .",
      "",
      "",
      ""}},
    {4, 11,  // Protocol: name
     {"",
      "",
      "",
      "Here you must enter the name of the protocol.",
      "",
      "",
      "",
      "",
      "",
      "",
      ""}},
    {4, 12,  // Protocol: key
     {"",
      "",
      "",
      "Here you must enter the &Hot&-key to start this",
      "Protocol.",
      "",
      "ORVELCFG will warn you if you entered a duplicate key",
      "",
      "",
      "",
      ""}},
    {4, 13,  // Protocol: path and parameters
     {"Here you must enter the full path+name to your Protocoldriver.",
      "",
      "You must also enter some parameter to let your protocoldriver",
      "know how to work.          Avalaible Parameter are:",
      "           ^%P^ Comport (&1&=Com1 &2&=com2 etc)",
      "           ^%B^ Baudrate (28800 33600 64000  etc etc)",
      "           ^%U^ Username,some protocols like &CeXYZ& could add the",
      "                username to their screen.",
      "~Don't~ forget to set your protocol driver in ^RECEIVE^ modus",
      "read the documentation of your protocoldriver how to do this.",
      "We have tested ORVEL succesfully with  CeXYZ and DSZ/GSZ."}},
};

// Light grey, the colour outside marked stretches. Both drawing routines go back to it when a
// marker closes.
constexpr uint8_t kNormal = 7;

// Light cyan for &, yellow for ^ and light red for anything else, which in practice is ~ because
// the callers pass just the three markers. A fourth marker would need its own case here as well as
// a place in both drawing loops.
uint8_t MarkColour(char c) { return c == '&' ? 11 : c == '^' ? 14 : 12; }

// Finds the topic for an F1 request, or null when the table has none. The pointer refers to the
// constant table, so it stays valid and must not be freed.
const HelpTopic* FindTopic(int menu, int item) {
  // The first match wins, whether exact or wildcard. A wildcard entry placed before specific
  // topics of the same menu would hide them; menu 0 has just the wildcard, so items 1 to 6 all
  // give the same main-menu text.
  for (const HelpTopic& t : kHelpTopics)
    if (t.menu == menu && (t.item == item || t.item == kAnyItem)) return &t;
  // Reached when neither the exact item nor a wildcard exists for the menu; HelpScreenLine turns
  // this into blank rows.
  return nullptr;
}

}  // namespace

// Returns the raw text with its markers still in it, so a caller that prints it directly would
// show them. ShowItemHelp is the routine that strips and colours them.
std::string ItemHelpText(int menu, int item) {
  // Both numbers must match exactly. For example (1, 51) gives the foreground colour line, while
  // (1, 5) has no entry and falls through to the default text.
  for (const ItemHelp& h : kItemHelp)
    if (h.menu == menu && h.item == item) return h.text;
  return kNotAvailable;
}

// Lets a caller fetch a help window row by row without seeing the table. As with ItemHelpText, the
// markers are still in the result.
std::string HelpScreenLine(int menu, int item, int n) {
  // The search is repeated for each row, eleven times per window, which keeps the function free of
  // state and costs little with a table this small.
  const HelpTopic* t = FindTopic(menu, item);
  // The null test must come before the line is fetched. An unknown topic is not an error: its rows
  // are all empty, so ShowHelpScreen opens a blank window and still waits for a key.
  if (!t || n < 1 || n > kHelpLines) return "";
  // Rows are counted from 1 as on the screen, the array from 0, so n = 1 reads lines[0] and n = 11
  // reads lines[10].
  return t->lines[n - 1];
}

// Row 25 in 7 on 0; one marker state for all three markers, so any marker
// closes a marked stretch. Column 80 is never written.
void ShowItemHelp(int menu, int item) {
  PcTextAttr(kNormal);
  // Pads first and cuts afterwards. A 16-character text grows to 78 here and is not cut; the
  // resize below fills in the rest, so the loop does not depend on the text being long enough.
  std::string text = (ItemHelpText(menu, item) + std::string(62, ' ')).substr(0, kHelpLineLength);
  // Makes the length 97 for any text. The loop body may step past position 79 by up to six, two
  // for each of the three markers, and the extra eight spaces keep text[p - 1] inside the string.
  text.resize(kHelpLineLength + 8, ' ');
  uint8_t colour = kNormal;
  bool marked = false;
  // Markers skipped so far; the distance between the position in the source text and the column on
  // the screen.
  int markers = 0;
  // p walks the source text and is also moved on inside the body. In "^Y^=Yes" at the start of a
  // line, Y is read at position 2 with one marker skipped and goes to column 1, and = is read at
  // position 4 with two skipped and goes to column 2.
  for (int p = 1; p <= kHelpLineColumns; ++p) {
    // Markers standing side by side are swallowed in one pass only when they come in the order &,
    // ^, ~. In the order ~^ the second one has already been tested for and is drawn as a
    // character.
    for (char m : {'&', '^', '~'}) {
      // Opening is tested before closing, so an empty pair such as ^^ vanishes in one step. The
      // reverse does not hold: after a ^ that closes a stretch, a second ^ directly behind it is
      // printed, so put a character between two stretches of the same marker.
      for (bool whileMarked : {false, true}) {
        if (text[p - 1] == m && marked == whileMarked) {
          // Must run before marked is flipped, because it reads the old state: unmarked means this
          // marker opens a stretch and brings its colour, marked means it ends one.
          colour = marked ? kNormal : MarkColour(m);
          marked = !marked;
          // Steps over the marker, so the next test and the write below look at the character
          // behind it.
          ++p;
          ++markers;
        }
      }
    }
    // Written one character at a time because the colour can change anywhere in the line. The
    // padding spaces are written as well, which wipes older text in the columns they reach.
    WriteAt(p - markers, 25, colour, 0, std::string(1, text[p - 1]));
  }
}

// The help window: each marker has its own on/off state, reset per line; the
// colour itself carries over from one line to the next.
void ShowHelpScreen(int menu, int item, int slot) {
  // Covers columns 7 to 73 and rows 4 to 16. The slot comes from the caller and should not be one
  // it has open: the hot-key screen holds slot 3 and passes 4.
  OpenWindowAt(slot, 7, 4, 73, 16, "Help");
  PcTextAttr(kNormal);
  // Declared outside the row loop on purpose, so an unclosed colour runs on. The main-menu row
  // ending in "^F~1" leaves light red set, and the next row starts with its own ~ and returns to
  // normal when that closes.
  uint8_t colour = kNormal;
  for (int n = 1; n <= kHelpLines; ++n) {
    // Cuts a row at 63 source characters, so nothing can be written beyond column 71, inside the
    // window's right edge at 73.
    std::string line = (HelpScreenLine(menu, item, n) + std::string(45, ' ')).substr(0, kHelpScreenLength);
    // Brings the row to 71 characters. Markers at position 63 can push p to 69 at most, which is
    // still inside the string.
    line.resize(kHelpScreenLength + 8, ' ');
    // One switch for each of &, ^ and ~ in that order, so unlike on row 25 a stretch is closed by
    // its own marker only. Closing always returns to normal and not to an outer colour: in
    // "^AB&C&D^" the D is light grey although ^ is still on.
    bool on[3] = {false, false, false};
    int markers = 0;
    for (int p = 1; p <= static_cast<int>(kHelpScreenLength); ++p) {
      int idx = 0;
      for (char m : {'&', '^', '~'}) {
        // The opening test comes first here too, so the same spacing rule applies to two stretches
        // of one marker in a row.
        for (bool whileOn : {false, true}) {
          if (line[p - 1] == m && on[idx] == whileOn) {
            // Reads the switch before the next statement flips it; swapping the two would colour
            // the plain text and leave the marked text grey.
            colour = on[idx] ? kNormal : MarkColour(m);
            on[idx] = !on[idx];
            ++p;
            ++markers;
          }
        }
        // Moves on together with m, so on[idx] belongs to the marker being tested. It has to
        // advance whether or not that marker was found.
        ++idx;
      }
      // The first character goes to column 9 and row 1 of the text to screen row 5. Subtracting
      // the markers closes the gaps they would leave, so columns lined up by hand in the table
      // shift left by the number of markers before them.
      WriteAt(p + 8 - markers, n + 4, colour, 0, std::string(1, line[p - 1]));
    }
  }
  // One character only: the scan code of an extended key is left for the
  // screen below, so an arrow key also moves its selection.
  ReadKeyChar();
  // Must name the slot opened above. No particular key is asked for, so whatever was read closes
  // the help.
  CloseWindow(slot);
}
