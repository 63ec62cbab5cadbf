// Drop files as the BBS packages of today write them: DOOR32.SYS, BBSDEV.DRP,
// and the variants of DORINFO and DOOR.SYS. One small file per case.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "doorkit/bbsdev.h"
#include "doorkit/callstart.h"
#include "doorkit/dropfiles.h"
#include "doorkit/droplines.h"
#include "kitfixture.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "support/tempdir.h"

namespace {

// Run writes the text under this name, reads it back as the given type, and then calls check,
// which looks at the global gDrop.
struct DropCase {
  const char* what;
  uint8_t type;          // DropFileType: 1 DORINFO, 2 DOOR.SYS, 3 DOOR32.SYS, 4 BBSDEV.DRP
  const char* name;      // the file's name as the package writes it
  std::string text;
  std::function<void()> check;
};

std::string Lines(const std::vector<std::string>& l, const std::string& eol = "\r\n") {
  std::string s;
  for (const auto& x : l) s += x + eol;
  return s;
}

// Eleven lines. The ones the tests look at are 1 and 2 (kind of link and its handle), 3 (rate), 6
// and 7 (real name, then alias), 8 (security), 9 (minutes) and 10 (emulation).
std::string Door32(const std::string& comm, const std::string& handle, const std::string& real,
                   const std::string& alias, const std::string& emulation) {
  return Lines({comm, handle, "38400", "Synchronet 3.19", "17", real, alias, "50", "45", emulation, "2"});
}

std::string BbsDev(const std::string& comm, const std::string& param, const std::string& ansi,
                   const std::string& logoff, const std::string& charset, const std::string& eol = "\r\n") {
  return Lines({"1.0", comm, param, "Night Owl", "42", "132", "40", ansi, "N", "0", logoff, charset, "en",
                "ENiGMA 0.0.14", "The Night Shift", "Big Chief", "30", "3", "N"},
               eol);
}

// The count must be at least 20, because entries up to l[19] are written without a check.
std::string DoorSys(const std::string& line1, int count = 52, const std::string& baud = "38400") {
  std::vector<std::string> l(static_cast<size_t>(count), "");
  l[0] = line1;
  l[1] = baud;
  l[9] = "Night Owl";
  l[10] = "Springfield";
  l[14] = "100";
  l[18] = "60";
  l[19] = "GR";
  if (count >= 35) l[34] = "Big Chief";
  return Lines(l);
}

std::string Dorinfo(const std::string& port, const std::string& rate, const std::string& first,
                    const std::string& last, const std::string& graphics) {
  return Lines({"The Night Shift", "BIG", "CHIEF", port, rate, "0", first, last, "Springfield", graphics, "10", "47"});
}

class DropVariantTest : public kit::InTempDirTest {
 protected:
  // Both the environment variable and the stored path can point the reader at a file of their own,
  // so they are cleared before each test. If the base set-up fails, the macro returns before that.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(kit::InTempDirTest::SetUp());
    unsetenv("BBSDEV_DRP");
    SetDropFilePath("");
  }
  // A test may leave a drop-file path or a fixed clock behind, and both are global. They are
  // undone here, before the base class tears down its part.
  void TearDown() override {
    SetDropFilePath("");
    ClockUseReal();
    kit::InTempDirTest::TearDown();
  }
  void Run(const DropCase& c) {
    SCOPED_TRACE(c.what);
    // The directory is emptied first because a file left by the case before could be picked
    // instead: DORINFO1.DEF, for one, wins over DORINFO2.DEF.
    for (const auto& n : DosListDirectory(dir.path)) unlink(dir.File(n).c_str());
    ASSERT_TRUE(WriteTextFile(dir.File(c.name), c.text));
    // Starting from fresh structures keeps a value read in an earlier case from passing the checks
    // of this one.
    gDrop = DropInfo{};
    gDoor = DoorState{};
    gDoor.DropFileType = c.type;
    gDoor.DoorSysMode = c.type == 2;
    // Set after the reset and before the read, so a check can tell whether the reader kept the
    // configured name or replaced it.
    gDrop.SystemName = "Configured BBS";
    ReadDropFile();
    c.check();
  }
};

TEST_F(DropVariantTest, Door32Sys) {
  std::vector<DropCase> cases = {
      {"telnet with a socket handle", 3, "door32.sys", Door32("2", "7", "Night Owl", "nightowl", "1"), [] {
         EXPECT_EQ(gDrop.CommKind, kCommSocket);
         EXPECT_EQ(gDrop.CommHandle, 7);
         EXPECT_EQ(gDrop.DropBaud, 38400u);
         EXPECT_EQ(gDrop.UserFullName, "Night Owl");
         EXPECT_EQ(gDrop.DropSecurity, 50);
         EXPECT_EQ(gDrop.MinutesLeft, 45);
         EXPECT_EQ(gDrop.Graphics, 1);
         EXPECT_EQ(gDrop.SystemName, "Configured BBS") << "line 4 is the software, not the BBS's name";
       }},
      {"upper-case name, local", 3, "DOOR32.SYS", Door32("0", "0", "Night Owl", "", "1"), [] {
         EXPECT_EQ(gDrop.CommKind, kCommLocal);
         EXPECT_EQ(gDrop.ComPort, 0);
       }},
      {"no real name: the alias", 3, "door32.sys", Door32("2", "5", "", "nightowl", "1"),
       [] { EXPECT_EQ(gDrop.UserFullName, "nightowl"); }},
      {"serial", 3, "door32.sys", Door32("1", "3", "A", "", "1"), [] { EXPECT_EQ(gDrop.CommKind, kCommSerial); }},
      {"old ENiGMA: telnet with handle -1", 3, "door32.sys", Door32("2", "-1", "A", "", "1"),
       [] { EXPECT_EQ(gDrop.CommHandle, -1); }},
      {"ASCII", 3, "door32.sys", Door32("2", "5", "A", "", "0"), [] { EXPECT_EQ(gDrop.Graphics, 0); }},
      {"Avatar counts as ANSI", 3, "door32.sys", Door32("2", "5", "A", "", "2"), [] { EXPECT_EQ(gDrop.Graphics, 1); }},
      {"RIP counts as ANSI", 3, "door32.sys", Door32("2", "5", "A", "", "3"), [] { EXPECT_EQ(gDrop.Graphics, 1); }},
      {"Max Graphics counts as ANSI", 3, "door32.sys", Door32("2", "5", "A", "", "4"),
       [] { EXPECT_EQ(gDrop.Graphics, 1); }},
      {"unknown emulation", 3, "door32.sys", Door32("2", "5", "A", "", "9"), [] { EXPECT_EQ(gDrop.Graphics, 0); }},
      {"LF line ends, short file", 3, "door32.sys", "2\n9\n0\nMystic\n1\nNight Owl\n", [] {
         EXPECT_EQ(gDrop.CommHandle, 9);
         EXPECT_EQ(gDrop.UserFullName, "Night Owl");
         EXPECT_EQ(gDrop.MinutesLeft, 0);
         EXPECT_EQ(gDrop.Graphics, 0);
       }},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(DropVariantTest, BbsDevDrp) {
  LocalDateTime now;
  now.year = 2026; now.month = 3; now.day = 1; now.hour = 12; now.minute = 0; now.second = 0;
  ClockSetFixed(now, false);
  // The fixed clock holds a local time. With the zone set to UTC, noon on the clock is 12:00Z, and
  // a logoff at 12:30Z is 30 minutes away wherever the test runs. tzset makes the C library take
  // up the new zone.
  setenv("TZ", "UTC", 1);
  tzset();
  std::vector<DropCase> cases = {
      {"socket, UTF-8, logoff in 30 minutes", 4, "bbsdev.drp",
       BbsDev("socket", "6", "Y", "2026-03-01T12:30:00Z", "UTF-8"), [] {
         EXPECT_EQ(gDrop.CommKind, kCommSocket);
         EXPECT_EQ(gDrop.CommHandle, 6);
         EXPECT_EQ(gDrop.UserFullName, "Night Owl");
         EXPECT_EQ(gDrop.ScreenColumns, 132);
         EXPECT_EQ(gDrop.ScreenRows, 40);
         EXPECT_EQ(gDrop.Graphics, 1);
         EXPECT_EQ(gDrop.MinutesLeft, 30);
         EXPECT_TRUE(gDrop.Utf8);
         EXPECT_EQ(gDrop.SystemName, "The Night Shift");
         EXPECT_EQ(gDrop.SysopFullName, "Big Chief");
         EXPECT_EQ(gDrop.DropSecurity, 30);
       }},
      {"stdio, CP437, offset time, LF", 4, "BBSDEV.DRP",
       BbsDev("stdio", "", "Y", "2026-03-01T13:15:30.25+01:00", "IBM437", "\n"), [] {
         EXPECT_EQ(gDrop.CommKind, kCommStdio);
         // 13:15:30.25 at +01:00 is 12:15:30.25 UTC, which is 15 minutes and 30 seconds past the
         // fixed noon; the part minute is dropped.
         EXPECT_EQ(gDrop.MinutesLeft, 15);
         EXPECT_FALSE(gDrop.Utf8);
       }},
      {"local, no ANSI, no logoff time", 4, "bbsdev.drp", BbsDev("local", "", "N", "", "utf-8"), [] {
         EXPECT_EQ(gDrop.CommKind, kCommLocal);
         EXPECT_EQ(gDrop.Graphics, 0);
         // With no logoff time the caller gets the largest value the field is checked for, 32767
         // minutes, and not 0, which is what a time already past gives.
         EXPECT_EQ(gDrop.MinutesLeft, INT16_MAX);
         EXPECT_TRUE(gDrop.Utf8) << "charset names are not case-sensitive";
       }},
      {"logoff time past", 4, "bbsdev.drp", BbsDev("socket", "6", "Y", "2026-03-01T11:00:00Z", "CP437"),
       [] { EXPECT_EQ(gDrop.MinutesLeft, 0); }},
      {"other charsets are CP437", 4, "bbsdev.drp", BbsDev("socket", "6", "Y", "", "ISO-8859-1"),
       [] { EXPECT_FALSE(gDrop.Utf8); }},
      {"UTF-8 alias becomes CP437", 4, "bbsdev.drp",
       Lines({"1.0", "stdio", "", "Ren\xC3\xA9", "1", "80", "25", "Y", "N", "0", "", "UTF-8"}), [] {
         // The two UTF-8 bytes C3 A9 are one letter, e with an acute accent, and CP437 has it as
         // the single byte 82.
         EXPECT_EQ(gDrop.UserFullName, "Ren\x82");
         EXPECT_EQ(gDrop.SystemName, "Configured BBS") << "an empty BBS name keeps the configured one";
       }},
  };
  for (const auto& c : cases) Run(c);
  unsetenv("TZ");
  tzset();
}

TEST_F(DropVariantTest, BbsDevPathFromTheEnvironment) {
  ASSERT_EQ(mkdir(dir.File("elsewhere").c_str(), 0755), 0);
  ASSERT_TRUE(WriteTextFile(dir.File("elsewhere/node7.drp"), BbsDev("stdio", "", "Y", "", "UTF-8")));
  // The file has neither the usual name nor the usual place, and the current directory holds no
  // drop file, so only the variable can lead to it.
  setenv("BBSDEV_DRP", dir.File("elsewhere/node7.drp").c_str(), 1);
  gDoor.DropFileType = 4;
  ReadDropFile();
  unsetenv("BBSDEV_DRP");
  EXPECT_EQ(gDrop.UserFullName, "Night Owl");
  EXPECT_TRUE(gDrop.Utf8);
}

TEST_F(DropVariantTest, LogoffTimes) {
  // 2026-03-01 is day 20513 after 1970-01-01: 20513 * 86400 + 45000 seconds for 12:30 gives
  // 1772368200. 13:30 at +01:00 and 07:30 at -05:00 are the same moment. Small "t" and "z", a
  // blank for the "T" and a fraction are accepted; a missing zone, missing seconds, month 13 or
  // text after the zone is refused.
  struct Case { const char* text; bool ok; int64_t epoch; } cases[] = {
      {"1970-01-01T00:00:00Z", true, 0},
      {"2026-03-01T12:30:00Z", true, 1772368200},
      {"2026-03-01t12:30:00z", true, 1772368200},
      {"2026-03-01 13:30:00+01:00", true, 1772368200},
      {"2026-03-01T07:30:00.123-05:00", true, 1772368200},
      {"2026-03-01T12:30:00", false, 0},
      {"2026-13-01T12:30:00Z", false, 0},
      {"2026-03-01T12:30Z", false, 0},
      {"soon", false, 0},
      {"2026-03-01T12:30:00Zjunk", false, 0},
  };
  for (const auto& c : cases) {
    // The start value is not 0, so the 1970 case passes only if the function really stores its
    // result.
    int64_t e = -1;
    EXPECT_EQ(ParseRfc3339(c.text, e), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(e, c.epoch) << c.text;
    }
  }
  // A time already past gives 0 and never a negative count. Part minutes are dropped, so 119
  // seconds are 1 minute, and 2^40 seconds, far more minutes than 16 bits hold, stop at INT16_MAX.
  EXPECT_EQ(MinutesUntil(1000, 1000 + 5), 0);
  EXPECT_EQ(MinutesUntil(1000 + 119, 1000), 1);
  EXPECT_EQ(MinutesUntil(int64_t{1} << 40, 0), INT16_MAX);
}

TEST_F(DropVariantTest, DoorSysAsPackagesWriteIt) {
  // After "COM0:" a word names the link: STDIO, or SOCKET or HANDLE with the number right behind
  // it, in either letter case. Without a number the handle is -1, not 0, which would be a valid
  // descriptor.
  std::vector<DropCase> cases = {
      {"WWIV: COM1 without the colon", 2, "DOOR.SYS", DoorSys("COM1"), [] {
         EXPECT_EQ(gDrop.ComPort, 1);
         EXPECT_EQ(gDrop.CommKind, kCommPort);
       }},
      {"COM0:STDIO", 2, "door.sys", DoorSys("COM0:STDIO"), [] {
         EXPECT_EQ(gDrop.CommKind, kCommStdio);
         EXPECT_EQ(gDrop.ComPort, 0);
       }},
      {"COM0:SOCKET<n>", 2, "door.sys", DoorSys("COM0:SOCKET12"), [] {
         EXPECT_EQ(gDrop.CommKind, kCommSocket);
         EXPECT_EQ(gDrop.CommHandle, 12);
       }},
      {"COM0:HANDLE<n>", 2, "door.sys", DoorSys("com0:handle5"), [] {
         EXPECT_EQ(gDrop.CommKind, kCommSocket);
         EXPECT_EQ(gDrop.CommHandle, 5);
       }},
      {"COM0:SOCKET without a number", 2, "door.sys", DoorSys("COM0:SOCKET"),
       [] { EXPECT_EQ(gDrop.CommHandle, -1); }},
      {"COM2: keeps its rule", 2, "door.sys", DoorSys("COM2:"), [] {
         EXPECT_EQ(gDrop.ComPort, 2);
         EXPECT_EQ(gDrop.CommKind, kCommPort);
       }},
      {"31 lines", 2, "door.sys", DoorSys("COM1:", 31), [] {
         EXPECT_EQ(gDrop.UserFullName, "Night Owl");
         EXPECT_EQ(gDrop.DropSecurity, 100);
         EXPECT_EQ(gDrop.MinutesLeft, 60);
         EXPECT_EQ(gDrop.Graphics, 1);
         EXPECT_EQ(gDrop.SysopFullName, "");
       }},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(DropVariantTest, DorinfoAsPackagesWriteIt) {
  // Graphics 2 is kept as 2 and not folded into 1. A last name that is empty or "NLN" is stored as
  // empty, and the full name then has no trailing blank. A last name equal to the first is a real
  // one and stays.
  std::vector<DropCase> cases = {
      {"graphics 2 (ANSI colour)", 1, "DORINFO1.DEF", Dorinfo("COM1", "2400 BAUD,N,8,1", "Night", "Owl", "2"), [] {
         EXPECT_EQ(gDrop.Graphics, 2);
       }},
      {"port as a bare 0", 1, "dorinfo1.def", Dorinfo("0", "0 BAUD,N,8,1", "Night", "Owl", "1"),
       [] { EXPECT_EQ(gDrop.ComPort, 0); }},
      {"bare rate", 1, "dorinfo1.def", Dorinfo("COM1", "57600", "Night", "Owl", "1"),
       [] { EXPECT_EQ(gDrop.DropBaud, 57600u); }},
      {"single-word name, empty last name", 1, "dorinfo1.def", Dorinfo("COM1", "57600", "NIGHTOWL", "", "1"), [] {
         EXPECT_EQ(gDrop.UserFullName, "Nightowl");
         EXPECT_EQ(gDrop.UserLastName, "");
       }},
      {"single-word name, NLN", 1, "dorinfo1.def", Dorinfo("COM1", "57600", "NIGHTOWL", "NLN", "1"), [] {
         EXPECT_EQ(gDrop.UserFullName, "Nightowl");
         EXPECT_EQ(gDrop.UserLastName, "");
       }},
      {"ENiGMA: DORINFO<node>.DEF", 1, "DORINFO2.DEF", Dorinfo("COM1", "57600", "Night", "Night", "1"),
       [] { EXPECT_EQ(gDrop.UserFullName, "Night Night"); }},
      {"hex node letter", 1, "dorinfoa.def", Dorinfo("COM1", "57600", "Night", "Owl", "1"),
       [] { EXPECT_EQ(gDrop.UserFullName, "Night Owl"); }},
      {"DORINFO0.DEF", 1, "DORINFO0.DEF", Dorinfo("COM1", "57600", "Night", "Owl", "1"),
       [] { EXPECT_EQ(gDrop.DropBaud, 57600u); }},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(DropVariantTest, OpenCallCountsGraphics2AsAnsi) {
  ASSERT_TRUE(WriteTextFile(dir.File("dorinfo1.def"), Dorinfo("COM0", "0 BAUD", "Night", "Owl", "2")));
  OpenCall();
  EXPECT_TRUE(gDoor.Ansi);
}

TEST_F(DropVariantTest, DorinfoOfAnotherNodeOnlyWhenItIsTheOnlyOne) {
  // The two files differ in the user's name, so the name read back tells which file was taken.
  std::string a = Dorinfo("COM1", "2400", "Aaa", "One", "1"), b = Dorinfo("COM1", "2400", "Bbb", "Two", "1");
  ASSERT_TRUE(WriteTextFile(dir.File("DORINFO2.DEF"), a));
  ASSERT_TRUE(WriteTextFile(dir.File("DORINFO3.DEF"), b));
  int code = kit::ExitCodeOf([] { ReadDorinfo(); });
  EXPECT_EQ(code, 1) << "two candidates: DORINFO1.DEF is missing";
  ASSERT_TRUE(WriteTextFile(dir.File("dorinfo1.def"), b));
  ReadDorinfo();
  EXPECT_EQ(gDrop.UserFullName, "Bbb Two") << "DORINFO1.DEF comes first";
  // Files 2 and 3 are again the only candidates, the state that ended in exit code 1 above. This
  // time the path set next settles the choice.
  unlink(dir.File("dorinfo1.def").c_str());
  SetDropFilePath("DORINFO2.DEF");
  ReadDorinfo();
  EXPECT_EQ(gDrop.UserFullName, "Aaa One") << "the file the door was started with";
}

}  // namespace
