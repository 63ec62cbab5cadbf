// The drop-file readers and OpenCall: DORINFO1.DEF and DOOR.SYS as BBS
// packages write them, line ends of every kind, short and long files.
#include "doorkit/dropfiles.h"

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "doorkit/callend.h"
#include "doorkit/callstart.h"
#include "doorkit/droplines.h"
#include "kitfixture.h"
#include "platform/exit.h"
#include "platform/text.h"
#include "support/tempdir.h"

namespace {

// Runs in a fresh temporary directory, the current directory while it lives.
class DropFileTest : public kit::InTempDirTest {
 protected:
  // Every line gets the line end, the last one too, so a file never stops in mid-line. The name
  // goes to disk in exactly the case given. The assertion returns only from this helper, so after
  // a failed write the calling test runs on.
  void Write(const std::string& name, const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
    std::string data;
    for (const auto& l : lines) data += l + eol;
    ASSERT_TRUE(WriteTextFile(dir.File(name), data));
  }
};

// Entry i is line i + 1 of the file. The odd letter case is on purpose: "BIG" and "CHIEF" must
// come back as "Big Chief", while the "n" of "night" must stay small.
std::vector<std::string> Dorinfo() {
  return {"The Night Shift", "BIG", "CHIEF", "COM2", "14400 BAUD,N,8,1", "0",
          "night", "OWL", "Springfield", "1", "10", "47"};
}

// A DOOR.SYS of 52 lines with the fields where today's packages put them.
std::vector<std::string> DoorSys52() {
  std::vector<std::string> l(52, "");
  l[0] = "COM1:";  l[1] = "38400"; l[2] = "8"; l[3] = "1"; l[4] = "38400"; l[5] = "Y";
  l[6] = "Y";      l[7] = "Y";     l[8] = "Y"; l[9] = "Night Owl"; l[10] = "Springfield, USA";
  l[14] = "100";   l[18] = "60";   l[19] = "GR"; l[34] = "Big Chief";
  for (int i = 35; i < 52; ++i) l[i] = "x";
  return l;
}

TEST(DropTextHelpers, NumbersAndCase) {
  // Blanks before or after a number are ignored, but one other character spoils the whole text:
  // "12a" gives 0, not 12.
  struct Case { const char* in; long want; } numbers[] = {
      {"2400", 2400}, {"   47", 47}, {"-5", -5}, {"", 0}, {"12a", 0}, {"COM1", 0}, {"60 ", 60}, {"  ", 0}};
  for (auto& c : numbers) EXPECT_EQ(DropNumber(c.in), c.want) << c.in;
  EXPECT_EQ(LowerCase("BiG 1Z"), "big 1z");
  // The first character keeps its case and the rest go to lower case, so "nIGHT" gives "night" and
  // not "Night". CapitalizeWords is the one that raises first letters.
  EXPECT_EQ(ProperName("nIGHT"), "night");
  EXPECT_EQ(ProperName(""), "");
  // Only a blank starts a new word, so "o'neil" becomes "O'neil". Runs of blanks, leading ones
  // included, come through with their length unchanged.
  struct Words { const char* in; const char* want; } words[] = {
      {"big chief", "Big Chief"}, {"big  chief", "Big  Chief"}, {" chief", " Chief"},
      {"  chief", "  Chief"},     {"a b c", "A B C"},           {"big ", "Big "},
      {"", ""},                   {"o'neil mc2", "O'neil Mc2"},
  };
  for (const Words& w : words) EXPECT_EQ(CapitalizeWords(w.in), w.want) << '"' << w.in << '"';
}

TEST(DropTextHelpers, SplitsEveryLineEnd) {
  for (std::string eol : {"\n", "\r\n", "\r"}) {
    std::string l[4];
    // Two line ends in a row make an empty line, so "\r\n" has to count as one end; counted as two
    // it would push "c" out of l[2]. The fourth entry has no line and must be empty.
    SplitDropLines("a" + eol + eol + "c" + eol, l, 4);
    EXPECT_EQ(l[0], "a");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2], "c");
    EXPECT_EQ(l[3], "");
  }
  std::string l[2];
  SplitDropLines("a\r\nb\x1a", l, 2);   // a DOS end-of-file mark is not part of the last line
  EXPECT_EQ(l[1], "b");
  // A line is cut at 255 characters.
  SplitDropLines(std::string(300, 'x'), l, 2);
  EXPECT_EQ(l[0].size(), 255u);
}

TEST_F(DropFileTest, DorinfoFields) {
  for (std::string eol : {"\r\n", "\n", "\r"}) {
    Write("DORINFO1.DEF", Dorinfo(), eol);   // upper-case name: found all the same
    ReadDorinfo();
    EXPECT_EQ(gDrop.SystemName, "The Night Shift");
    EXPECT_EQ(gDrop.SysopFirstName, "Big");
    EXPECT_EQ(gDrop.SysopLastName, "Chief");
    EXPECT_EQ(gDrop.SysopFullName, "Big Chief");
    EXPECT_EQ(gDrop.ComPort, 2);
    EXPECT_EQ(gDrop.DropBaud, 14400u);
    EXPECT_FALSE(gDrop.ChatRequested);
    // The user's first name keeps its small "n" in the full name too, whereas the sysop's full
    // name has each word capitalized.
    EXPECT_EQ(gDrop.UserFirstName, "night");
    EXPECT_EQ(gDrop.UserFullName, "night Owl");
    EXPECT_EQ(gDrop.UserLocation, "Springfield");
    EXPECT_EQ(gDrop.Graphics, 1);
    EXPECT_EQ(gDrop.DropSecurity, 10);
    EXPECT_EQ(gDrop.MinutesLeft, 47);
  }
}

TEST_F(DropFileTest, DorinfoEdgeLines) {
  struct Case {
    int line;                 // 1-based
    const char* text;
    std::function<void()> check;
  };
  // Each case swaps one line of the good file. "fast BAUD" has no number before the blank and
  // gives 0, and 115200 needs more than 16 bits. A first name of "big chief" is capitalized word
  // by word and still gets the last name after it. Graphics 257 comes out as 1, which is 257
  // modulo 256.
  std::vector<Case> cases = {
      {4, "COM0", [] { EXPECT_EQ(gDrop.ComPort, 0); }},
      {4, "", [] { EXPECT_EQ(gDrop.ComPort, 0); }},
      {4, "COMX", [] { EXPECT_EQ(gDrop.ComPort, 0); }},
      {5, "2400", [] { EXPECT_EQ(gDrop.DropBaud, 2400u); }},
      {5, "115200 BAUD,N,8,1", [] { EXPECT_EQ(gDrop.DropBaud, 115200u); }},
      {5, "fast BAUD", [] { EXPECT_EQ(gDrop.DropBaud, 0u); }},
      {6, "1", [] { EXPECT_TRUE(gDrop.ChatRequested); }},
      {2, "big chief", [] { EXPECT_EQ(gDrop.SysopFullName, "Big Chief Chief"); }},
      {10, "257", [] { EXPECT_EQ(gDrop.Graphics, 1); }},
  };
  for (auto& c : cases) {
    auto lines = Dorinfo();
    lines[c.line - 1] = c.text;
    Write("dorinfo1.def", lines);
    ReadDorinfo();
    // The trace lasts to the end of the loop body, so a failed check inside the case names the
    // line and text that caused it.
    SCOPED_TRACE(std::string("line ") + std::to_string(c.line) + " = " + c.text);
    c.check();
  }
}

TEST_F(DropFileTest, DorinfoShortFileReadsMissingLinesAsEmpty) {
  Write("dorinfo1.def", {"BBS", "Big", "Chief", "COM1"});
  ReadDorinfo();
  EXPECT_EQ(gDrop.ComPort, 1);
  EXPECT_EQ(gDrop.DropBaud, 0u);
  // Both names are empty here, and what is left is the blank that joins them.
  EXPECT_EQ(gDrop.UserFullName, " ");
  EXPECT_EQ(gDrop.MinutesLeft, 0);
}

TEST_F(DropFileTest, DoorSys52Lines) {
  for (std::string eol : {"\r\n", "\n"}) {
    Write("DOOR.SYS", DoorSys52(), eol);
    ReadDoorSys();
    EXPECT_EQ(gDrop.ComPort, 1);
    EXPECT_EQ(gDrop.DropBaud, 38400u);
    EXPECT_EQ(gDrop.UserFullName, "Night Owl");
    EXPECT_EQ(gDrop.UserLocation, "Springfield, USA");
    EXPECT_EQ(gDrop.DropSecurity, 100);
    EXPECT_EQ(gDrop.MinutesLeft, 60);
    EXPECT_EQ(gDrop.Graphics, 1);
    EXPECT_EQ(gDrop.SysopFullName, "Big Chief");
    // DOOR.SYS carries the name as one line, which goes whole into UserFullName; the first name is
    // not split off.
    EXPECT_TRUE(gDrop.UserFirstName.empty());
    EXPECT_FALSE(gDrop.ChatRequested);
  }
}

TEST_F(DropFileTest, DoorSysEdgeLines) {
  struct Case {
    int line;
    const char* text;
    std::function<void()> check;
  };
  // The port may have more than one digit, as in "COM10:", and a line too short to hold one gives
  // 0. Graphics needs exactly "GR": small letters or a trailing blank turn it off.
  std::vector<Case> cases = {
      {1, "COM10:", [] { EXPECT_EQ(gDrop.ComPort, 10); }},
      {1, "COM0:", [] { EXPECT_EQ(gDrop.ComPort, 0); }},
      {1, "CO", [] { EXPECT_EQ(gDrop.ComPort, 0); }},
      {1, "", [] { EXPECT_EQ(gDrop.ComPort, 0); }},
      {2, "115200", [] { EXPECT_EQ(gDrop.DropBaud, 115200u); }},
      {20, "gr", [] { EXPECT_EQ(gDrop.Graphics, 0); }},
      {20, "NG", [] { EXPECT_EQ(gDrop.Graphics, 0); }},
      {20, "GR ", [] { EXPECT_EQ(gDrop.Graphics, 0); }},
  };
  for (auto& c : cases) {
    auto lines = DoorSys52();
    lines[c.line - 1] = c.text;
    Write("door.sys", lines);
    ReadDoorSys();
    SCOPED_TRACE(std::string("line ") + std::to_string(c.line) + " = " + c.text);
    c.check();
  }
}

TEST_F(DropFileTest, DoorSysOf20LinesHasNoSysopName) {
  auto lines = DoorSys52();
  lines.resize(20);
  Write("door.sys", lines, "\n");
  ReadDoorSys();
  EXPECT_EQ(gDrop.DropSecurity, 100);
  EXPECT_EQ(gDrop.MinutesLeft, 60);
  EXPECT_EQ(gDrop.Graphics, 1);
  EXPECT_EQ(gDrop.SysopFullName, "");
}

TEST_F(DropFileTest, OpenCallLocalDerivesState) {
  auto lines = Dorinfo();
  lines[3] = "COM0";
  lines[4] = "0 BAUD,N,8,1";
  // The lengths are chosen to pass the limits: 20 + 1 blank + 19 makes a full name of 40, of which
  // gDoor.UserName keeps 35, and the location of 30 is cut to 25.
  lines[6] = std::string(20, 'a');
  lines[7] = std::string(19, 'b');
  lines[8] = std::string(30, 'c');
  Write("dorinfo1.def", lines);
  InitDoorKit();
  OpenCall();
  // COM0 makes the call local, which shows as port 255, no remote caller and no open link.
  EXPECT_EQ(gDoor.Port, 255);
  EXPECT_EQ(gDoor.Baud, 0u);
  EXPECT_FALSE(gDoor.Remote);
  EXPECT_FALSE(LinkIsOpen());
  EXPECT_EQ(gDrop.UserFullName.size(), 40u);
  EXPECT_EQ(gDoor.UserName, gDrop.UserFullName.substr(0, 35));
  EXPECT_EQ(gDoor.Location, std::string(25, 'c'));
  EXPECT_EQ(gDoor.TimeLeft, 47);
  EXPECT_TRUE(gDoor.Ansi);
  EXPECT_EQ(gDoor.SysopName, "Big Chief");
  EXPECT_EQ(gDoor.StatusPage, 1);
  EXPECT_EQ(kit::ScreenRow(25).substr(0, 10), gDoor.UserName.substr(0, 10));
  EXPECT_EQ(gScreen.winBottom, 23);   // window rows 1-23 after the first status line
}

TEST_F(DropFileTest, MissingDropFileEndsWithOneLocally) {
  for (bool doorSys : {false, true}) {
    // The failing read ends the process, so it runs inside ExitCodeOf, which hands back the exit
    // code instead of ending the test program.
    int code = kit::ExitCodeOf([&] {
      gDoor.DoorSysMode = doorSys;
      ReadDropFile();
    });
    EXPECT_EQ(code, 1);
  }
}

TEST_F(DropFileTest, MissingDropFileShowsItsLines) {
  // Run the failing read in a child that reports the screen before its exit.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int code = kit::ExitCodeOf([&] {
    close(fds[0]);
    // The hook is a lambda without captures, so it reaches the descriptor through a static
    // variable.
    static int out;
    out = fds[1];
    AddExitHook([] {
      // Three fields joined by "|": screen row 1, screen row 2 and the attribute of the top left
      // cell.
      std::string rows = kit::ScreenRow(1) + "|" + kit::ScreenRow(2) + "|" + std::to_string(gScreen.cells[0][0].attr);
      ssize_t r = write(out, rows.data(), rows.size());
      (void)r;
    });
    gDoor.DoorSysMode = true;
    ReadDropFile();
  });
  // The parent must drop its own write end; otherwise the read below would wait forever if the
  // child wrote nothing.
  close(fds[1]);
  char buf[512];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  ASSERT_GT(n, 0);
  std::string got(buf, static_cast<size_t>(n));
  EXPECT_EQ(code, 1);
  EXPECT_EQ(got.substr(0, 20), "\xFE DOOR.SYS not Found");
  // The "|" in the search text pins the message to the very start of row 2.
  EXPECT_NE(got.find("|\xFE Going back to BBS"), std::string::npos);
  EXPECT_EQ(got.substr(got.rfind('|') + 1), "12");
}

}  // namespace
