// The kit's writers against the published test vectors, and posts into bases
// that already hold messages, read back by our readers.
#include <gtest/gtest.h>

#include <algorithm>

#include "msgbase/jam.h"
#include "msgbase/testbases.h"

using namespace testbases;

namespace {

// A file that cannot be read is reported with its path but does not stop the test; the comparison
// using the result then goes ahead with whatever was read.
std::string Bytes(const std::string& path) {
  std::string s;
  EXPECT_TRUE(ReadTextFile(path, s)) << path;
  return s;
}

// Turns binary data into text so that a failed comparison shows the differing bytes. The byte 0x8f
// becomes "8f": the upper half is 8, the lower 15.
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // The bytes have to be unsigned: as a signed char, 0x8f would be negative and c >> 4 would index
  // before the digit table.
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Builds a fixed-size string field: a length byte, the text, then zeros up to cap + 1 bytes.
// Pascal("John Doe", 35) is the byte 8, eight letters and 27 zeros, 36 bytes in all. The text must
// not be longer than cap, as the length byte is taken before the resize.
std::string Pascal(const std::string& s, size_t cap) {
  std::string out(1, static_cast<char>(s.size()));
  out += s;
  out.resize(cap + 1, '\0');
  return out;
}

// Low byte first, whatever the byte order of the machine. The braces build the string from two
// characters, so zero bytes are kept.
std::string U16(uint16_t v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)}; }
// The low half goes first: 1709647629 is 0x65e7270d and comes out as 0d 27 e7 65.
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// The test message of the format reference: Sysop to John Doe, "Hello".
void VectorDraft(MsgArea& a) {
  // Fills the same draft for the three vector tests, so their expected files differ by format
  // alone. The area has to be open already. The date is month-day-year: 03-05-24 is 5 March 2024.
  MsgStartMessage(a);
  MsgAddText(a, "Hi John.");
  MsgAddText(a, "Bye.");
  MsgSetFrom(a, "Sysop");
  MsgSetTo(a, "John Doe");
  MsgSetSubject(a, "Hello");
  MsgSetPrivate(a, true);
  MsgSetLocal(a, true);
  MsgSetDate(a, "03-05-24");
  MsgSetTime(a, "14:07:09");
}

TEST(KitVectors, HudsonFirstMessageOfEmptyBase) {
  TempDir t;
  MakeHudsonBase(t.File("hmb"));
  MsgArea a;
  ASSERT_TRUE(MsgOpenArea(a, "h001" + t.File("hmb")));
  VectorDraft(a);
  ASSERT_EQ(MsgWriteMessage(a), 0);
  MsgCloseArea(a);
  // Assembled field by field: six 16-bit words and 12 zeros make 24 bytes, three single bytes 27,
  // then the strings of 6, 9, 36, 36 and 73 bytes bring it to 187. The zero byte is written as
  // std::string(1, '\0') because a "\0" literal would add nothing.
  std::string hdr = U16(1) + U16(0) + U16(0) + U16(0) + U16(0) + U16(1) + std::string(12, '\0') +
                    "\x48" + std::string(1, '\0') + "\x01" + Pascal("14:07", 5) + Pascal("03-05-24", 8) +
                    Pascal("John Doe", 35) + Pascal("Sysop", 35) + Pascal("Hello", 72);
  ASSERT_EQ(hdr.size(), 187u);
  EXPECT_EQ(Hex(Bytes(t.File("hmb/MSGHDR.BBS"))), Hex(hdr));
  // One index record of three bytes: message number 1, low byte first, then board 1.
  EXPECT_EQ(Hex(Bytes(t.File("hmb/MSGIDX.BBS"))), "010001");
  EXPECT_EQ(Bytes(t.File("hmb/MSGTOIDX.BBS")), Pascal("John Doe", 35));
  // The text fills one 256-byte block. Its length byte is 0x0e, or 14: nine bytes for "Hi John."
  // with its carriage return and five for "Bye." with its own. The rest is zero.
  std::string txt = std::string("\x0e") + "Hi John.\rBye.\r";
  txt.resize(256, '\0');
  EXPECT_EQ(Hex(Bytes(t.File("hmb/MSGTXT.BBS"))), Hex(txt));
  // The words are the lowest number, the highest number, the total and the count for board 1. With
  // 200 board counters the file is 3 * 2 + 200 * 2 = 406 bytes long.
  std::string info = U16(1) + U16(1) + U16(1) + U16(1);
  info.resize(406, '\0');
  EXPECT_EQ(Hex(Bytes(t.File("hmb/MSGINFO.BBS"))), Hex(info));
}

TEST(KitVectors, JamFirstMessageOfEmptyArea) {
  TempDir t;
  MakeJamBase(t.File("area"));
  MsgArea a;
  ASSERT_TRUE(MsgOpenArea(a, "j" + t.File("area")));
  VectorDraft(a);
  ASSERT_EQ(MsgWriteMessage(a), 0);
  MsgCloseArea(a);
  std::string jhr = Bytes(t.File("area.jhr"));
  // The area header takes 1024 bytes, the message header 76. The subfields need 42: each has 8
  // bytes in front of its data, so 8 + 5, 8 + 8 and 8 + 5.
  ASSERT_EQ(jhr.size(), 1024u + 76 + 42);
  // The explicit length 4 keeps the zero that ends the signature. 1709647629 is 14:07:09 on 5
  // March 2024 counted as if it were UTC, so the expected value does not move with the machine's
  // time zone.
  std::string area = std::string("JAM\0", 4) + U32(1709647629u) + U32(2) + U32(1) + U32(0xFFFFFFFFu) + U32(1);
  EXPECT_EQ(Hex(jhr.substr(0, 24)), Hex(area));
  EXPECT_EQ(jhr.substr(24, 1000), std::string(1000, '\0'));
  // The 42 after the first words is the length of the subfields that follow the fixed part, and
  // the 14 further on is the length of the text in area.jdt.
  std::string msg = std::string("JAM\0", 4) + U16(1) + U16(0) + U32(42) + U32(0) + U32(0xFFFFFFFFu) +
                    U32(0xFFFFFFFFu) + U32(0) + U32(0) + U32(0) + U32(1709647629u) + U32(0) + U32(0) +
                    U32(1) + U32(0x00000005u) + U32(0) + U32(0) + U32(14) + U32(0xFFFFFFFFu) + U32(0) +
                    U16(2) + U16(0) + U32(5) + "Sysop" + U16(3) + U16(0) + U32(8) + "John Doe" + U16(6) +
                    U16(0) + U32(5) + "Hello";
  EXPECT_EQ(Hex(jhr.substr(1024)), Hex(msg));
  // The last four bytes, 00040000, are 1024 with the low byte first: the offset of the message
  // header, directly behind the area header.
  EXPECT_EQ(Hex(Bytes(t.File("area.jdx"))), "8fcafc5400040000");
  EXPECT_EQ(Bytes(t.File("area.jdt")), "Hi John.\rBye.\r");
}

TEST(KitVectors, FidoMessageWithKludges) {
  TempDir t;
  MakeFidoDir(t.File("net"));
  MsgArea a;
  ASSERT_TRUE(MsgOpenArea(a, "f" + t.File("net")));
  VectorDraft(a);
  // Put in front of the text lines, since the expected file has the kludges first and in this
  // order.
  a.draft.lines.insert(a.draft.lines.begin(), {"\x01INTL 1:100/2 1:100/1", "\x01MSGID: 1:100/1 65e7270d"});
  MsgSetOrigin(a, {1, 100, 1, 0});
  MsgSetDestination(a, {1, 100, 2, 0});
  ASSERT_EQ(MsgWriteMessage(a), 0);
  MsgCloseArea(a);
  std::string f = Bytes(t.File("net/2.msg"));
  // Here the names and the subject are padded with zeros and have no length byte: 36 + 36 + 72
  // bytes, then 20 for the date. Thirteen 16-bit words follow, which makes a header of 190 bytes.
  // The text comes after it and is closed by a zero byte.
  std::string want = std::string("Sysop") + std::string(31, '\0') + "John Doe" + std::string(28, '\0') + "Hello" +
                     std::string(67, '\0') + "05 Mar 24  14:07:09" + std::string(1, '\0') + U16(0) + U16(2) +
                     U16(1) + U16(0) + U16(100) + U16(100) + U16(1) + U16(1) + U16(0) + U16(0) + U16(0) +
                     U16(0x0101) + U16(0) + "\x01INTL 1:100/2 1:100/1\r\x01MSGID: 1:100/1 65e7270d\rHi John.\rBye.\r" +
                     std::string(1, '\0');
  EXPECT_EQ(Hex(f), Hex(want));
}

// Three messages already in each base (one of the Hudson ones deleted and
// one on another board), then the post under test.
struct Filled {
  // Has to be declared before b: members are initialised in the order of their declaration, and
  // MakeAll needs the path of a directory that exists.
  TempDir t;
  FreshBases b = MakeAll(t.path);
  Filled() {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(PostOne(b.hudson, i), 0);
      EXPECT_EQ(PostOne(b.jam, i), 0);
      EXPECT_EQ(PostOne(b.fido, i), 0);
    }
    // Goes to another board of the same Hudson base and takes number 4 there, so the next post on
    // the first board becomes number 5.
    EXPECT_EQ(PostOne("h007" + t.File("hmb"), 9), 0);
  }
};

TEST(KitPost, EachFormatKeepsFieldsTextAndKludges) {
  Filled f;
  for (const std::string& id : {f.b.hudson, f.b.jam, f.b.fido}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(PostOne(id, 42), 0);
    BaseReport r = Check(id);
    EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
    // The three posts from Filled and the one just made; the Hudson message on board 7 is not
    // among them.
    ASSERT_EQ(r.messages.size(), 4u);
    const StoredMessage& m = r.messages.back();
    EXPECT_EQ(m.from, "Poster 42");
    EXPECT_EQ(m.to, "Sysop");
    EXPECT_EQ(m.subject, "Subject 42");
    // 42 % 26 is 16, so the last line is 300 times the letter q. It must come back as one line,
    // neither split nor cut.
    std::vector<std::string> text = {"Message number 42", "", std::string(300, 'a' + 42 % 26)};
    if (r.format == MsgFormat::Jam) {
      // JAM keeps the kludges and addresses in subfields, so its lines hold the text alone. In the
      // other two formats the kludges come back as the first lines.
      EXPECT_EQ(m.lines, text);
      EXPECT_EQ(m.attr, 0x5u);
      EXPECT_EQ(m.dateWritten, 1709647629u);
      // The order counts as well as the content. A point of 0 is left out of an address: 2:5/9,
      // but 2:5/7.1.
      std::vector<std::pair<uint16_t, std::string>> want = {
          {2, "Poster 42"}, {3, "Sysop"}, {6, "Subject 42"}, {0, "2:5/7.1"}, {1, "2:5/9"}, {4, "2:5/7.1"},
          {7, "ORVEL 3.2"}};
      EXPECT_EQ(m.subfields, want);
      EXPECT_EQ(m.orig, (FidoAddress{2, 5, 7, 1}));
      EXPECT_EQ(m.dest, (FidoAddress{2, 5, 9, 0}));
      EXPECT_EQ(r.activeCounter, 4u);
      EXPECT_EQ(m.number, 4u);
    } else {
      text.insert(text.begin(), {"\x01MSGID 2:5/7.1", "\x01PID ORVEL 3.2"});
      EXPECT_EQ(m.lines, text);
    }
    if (r.format == MsgFormat::Hudson) {
      EXPECT_EQ(m.attr, 0x48u);
      EXPECT_EQ(m.date, "03-05-24");
      EXPECT_EQ(m.time, "14:07");
      // The header address comes back with point 0 although the poster is 2:5/7.1; the point is
      // still found in the MSGID line checked above.
      EXPECT_EQ(m.orig, (FidoAddress{2, 5, 7, 0}));
      EXPECT_EQ(m.dest, (FidoAddress{2, 5, 9, 0}));
      EXPECT_EQ(m.number, 5u);  // board 7 holds number 4
      EXPECT_EQ(r.highCounter, 5u);
      // The counter covers the whole base, four messages on this board and one on board 7, while
      // r.messages lists this board's four.
      EXPECT_EQ(r.activeCounter, 5u);
    }
    if (r.format == MsgFormat::FidoMsg) {
      EXPECT_EQ(m.attr, 0x0101u);
      EXPECT_EQ(m.date, "05 Mar 24  14:07:09");
      EXPECT_EQ(m.orig, (FidoAddress{2, 5, 7, 1}));
      EXPECT_EQ(m.dest, (FidoAddress{2, 5, 9, 0}));
      // The three earlier posts took 2.msg, 3.msg and 4.msg.
      EXPECT_EQ(m.fileName, "5.msg");
    }
  }
}

TEST(KitPost, HudsonBoardsAreListedApart) {
  Filled f;
  BaseReport r = Check("h007" + f.t.File("hmb"));
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].board, 7);
  // The only message on its board, yet number 4, because numbers run through the whole base and
  // not per board.
  EXPECT_EQ(r.messages[0].number, 4u);
}

TEST(KitPost, FidoNewNamesAreLowerCaseOneAboveTheHighest) {
  struct Case {
    std::vector<const char*> present;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "2.msg"},               // 1.msg stays free for a tosser's high-water mark
      {{"5.msg"}, "6.msg"},
      {{"17.MSG"}, "18.msg"},      // the highest found in either case; ours lower case
      {{"1.msg"}, "2.msg"},
      {{"3.Msg", "9.MSG", "4.msg", "99.txt", "lastread"}, "10.msg"},
  };
  // Names that are not a number with the msg extension do not count: with 99.txt and lastread
  // present the next name is still 10.msg, one above 9.MSG.
  for (const Case& c : cases) {
    TempDir t;
    MakeFidoDir(t.File("net"));
    // 190 zero bytes are the size of a message header without any text.
    for (const char* f : c.present) WriteTextFile(t.File("net/") + f, std::string(190, '\0'));
    std::string expected = c.expected;
    SCOPED_TRACE(expected);
    ASSERT_EQ(PostOne("f" + t.File("net"), 1), 0);
    EXPECT_TRUE(Exists(t.File("net/" + expected)));
    // Swaps the last three characters, so 10.msg becomes 10.MSG. Checking that this name is absent
    // shows that the post did not follow the case of the files around it.
    std::string upper = expected.substr(0, expected.size() - 3) + "MSG";
    EXPECT_FALSE(Exists(t.File("net/" + upper)));
    EXPECT_EQ(DosListDirectory(t.File("net")).size(), c.present.size() + 2);  // ours and .orvelhw
  }
}

TEST(KitPost, FidoNumbersFollowFilesThatComeAndGo) {
  TempDir t;
  MakeFidoDir(t.File("net"));
  std::string id = "f" + t.File("net");
  ASSERT_EQ(PostOne(id, 1), 0);
  EXPECT_TRUE(Exists(t.File("net/2.msg")));
  // A tosser's upper-case 17.MSG: the next is 18, in lower case, and the one
  // after it (from the record of the highest number) as well.
  WriteTextFile(t.File("net/17.MSG"), std::string(190, '\0'));
  ASSERT_EQ(PostOne(id, 2), 0);
  ASSERT_EQ(PostOne(id, 2), 0);
  // The expected names are in text order, not number order, which is why 19.msg comes before
  // 2.msg.
  std::vector<std::string> names = DosListDirectory(t.File("net"));
  EXPECT_EQ(names, (std::vector<std::string>{".orvelhw", "17.MSG", "18.msg", "19.msg", "2.msg"}));
  // Files that come and go between posts are seen: the record of the
  // highest number holds only while the directory is unchanged.
  WriteTextFile(t.File("net/40.msg"), std::string(190, '\0'));
  ASSERT_EQ(PostOne(id, 3), 0);
  EXPECT_TRUE(Exists(t.File("net/41.msg")));
  // With 41.msg and 40.msg gone the highest file left is 19.msg, so the next post has to be 20 and
  // not 42: numbers come from the directory as it is now.
  ASSERT_EQ(::unlink(t.File("net/41.msg").c_str()), 0);
  ASSERT_EQ(::unlink(t.File("net/40.msg").c_str()), 0);
  ASSERT_EQ(PostOne(id, 4), 0);
  EXPECT_TRUE(Exists(t.File("net/20.msg")));
  ASSERT_EQ(PostOne(id, 5), 0);
  EXPECT_TRUE(Exists(t.File("net/21.msg")));
  // A message a tosser writes after ours is seen as well, in either case.
  WriteTextFile(t.File("net/22.MSG"), std::string(190, '\0'));
  ASSERT_EQ(PostOne(id, 6), 0);
  EXPECT_TRUE(Exists(t.File("net/23.msg")));
  EXPECT_FALSE(Exists(t.File("net/23.MSG")));
}

TEST(KitPost, JamAreaWithoutLastReadGetsAnEmptyOne) {
  TempDir t;
  // The false leaves out the .jlr file; the post has to add it, empty, and not refuse the area.
  MakeJamBase(t.File("area"), false);
  ASSERT_EQ(PostOne("j" + t.File("area"), 1), 0);
  std::string jlr;
  ASSERT_TRUE(ReadTextFile(t.File("area.jlr"), jlr));
  EXPECT_EQ(jlr, "");
  // Upper-case file names are found and kept.
  MakeJamBase(t.File("UP"), false);
  for (const char* e : {"jhr", "jdt", "jdx"}) {
    std::string up = e;
    // Lower-case ASCII letters lie 32 above their capitals: j is 106 and J is 74. This holds for
    // these extensions because they consist of letters only.
    for (char& c : up) c = static_cast<char>(c - 32);
    ASSERT_EQ(::rename(t.File(std::string("UP.") + e).c_str(), t.File("UP." + up).c_str()), 0);
  }
  // The identifier says "up" while the files are called UP. The existing base must be found in
  // spite of that, and the new last-read file must take the upper-case style of the others.
  ASSERT_EQ(PostOne("j" + t.File("up"), 1), 0);
  EXPECT_TRUE(Exists(t.File("UP.JLR")));
  EXPECT_EQ(Check("j" + t.File("UP")).messages.size(), 1u);
}

TEST(KitOpen, NeverCreatesADirectoryOrAPartialBase) {
  TempDir t;
  WriteTextFile(t.File("notadir"), "");
  // Besides missing directories and a file where a directory should be, the list has an unknown
  // format letter, boards 0 and 201 just outside 1 to 200, a board without its three digits, an
  // empty identifier and a letter with no location.
  for (const std::string& id : {"h001" + t.File("none/"), "j" + t.File("none/area"), "f" + t.File("none/"),
                                "h001" + t.File("notadir/"), "j" + t.File("notadir/area"),
                                "f" + t.File("notadir"), "x" + t.path, "h000" + t.path, "h201" + t.path,
                                "h1" + t.path, std::string(""), std::string("j")}) {
    MsgArea a;
    EXPECT_FALSE(MsgOpenArea(a, id)) << id;
  }
  // A Hudson base with one file missing is not a base.
  MakeHudsonBase(t.File("hmb"));
  ::unlink(t.File("hmb/MSGTXT.BBS").c_str());
  MsgArea a;
  EXPECT_FALSE(MsgOpenArea(a, "h001" + t.File("hmb")));
  EXPECT_FALSE(Exists(t.File("hmb/MSGTXT.BBS")));
  // Just notadir and hmb, both made by the test: the refused opens left nothing behind.
  EXPECT_EQ(DosListDirectory(t.path).size(), 2u);
}

// A directory without a base (or with what a creation cut short by a crash
// left) gets a new empty base: Hudson's five files, JAM's four with an area
// header whose next message number is 1.
TEST(KitOpen, MissingBaseInAnExistingDirectoryIsCreated) {
  struct Case {
    const char* what;
    std::string dir, id;
    std::vector<std::string> before;  // files there already, empty
  };
  TempDir t;
  Case cases[] = {
      {"Hudson, empty directory", t.File("h1"), "h007" + t.File("h1"), {}},
      {"Hudson, empty MSGINFO.BBS left", t.File("h2"), "h001" + t.File("h2"), {"MSGINFO.BBS", "MSGIDX.BBS"}},
      {"JAM, empty directory", t.File("j1"), "j" + t.File("j1/area"), {}},
      {"JAM, empty .jhr left", t.File("j2"), "j" + t.File("j2/area"), {"area.jhr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::mkdir(c.dir.c_str(), 0755), 0);
    for (const std::string& f : c.before) WriteTextFile(c.dir + "/" + f, "");
    ASSERT_EQ(PostOne(c.id, 1), 0);
    BaseReport r = Check(c.id);
    EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].number, 1u);
    EXPECT_EQ(r.messages[0].from, "Poster 1");
    std::vector<std::string> files = DosListDirectory(c.dir);
    // Sorted so that the comparison does not depend on the order of the directory listing.
    std::sort(files.begin(), files.end());
    if (c.id[0] == 'h') {
      EXPECT_EQ(files, (std::vector<std::string>{"MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS", "MSGTOIDX.BBS",
                                                 "MSGTXT.BBS"}));
    } else {
      EXPECT_EQ(files, (std::vector<std::string>{"area.jdt", "area.jdx", "area.jhr", "area.jlr"}));
      std::string jhr;
      ASSERT_TRUE(ReadTextFile(c.dir + "/area.jhr", jhr));
      const uint8_t* h = reinterpret_cast<const uint8_t*>(jhr.data());
      // After one post into the new area: numbering starts at 1, no password is set, and one
      // message is active. The creation date is compared only with a moment in late 2023, enough
      // to tell a real clock value from zero.
      EXPECT_EQ(GetU32(h + kJaBaseMsgNum), 1u);
      EXPECT_EQ(GetU32(h + kJaPasswordCrc), kJamNone);
      EXPECT_EQ(GetU32(h + kJaActiveMsgs), 1u);
      EXPECT_GT(GetU32(h + kJaDateCreated), 1700000000u);
    }
    // A second post must find the base made by the first. If it were created again, the count
    // below would be 1 instead of 2.
    ASSERT_EQ(PostOne(c.id, 2), 0);
    EXPECT_EQ(Check(c.id).messages.size(), 2u);
  }
}

// A base that holds something is never re-created, and one with a file
// missing is refused with the reason.
TEST(KitOpen, PartialBaseIsRefusedWithItsReason) {
  TempDir t;
  MakeHudsonBase(t.File("hmb"));
  ::unlink(t.File("hmb/MSGHDR.BBS").c_str());
  MakeJamBase(t.File("area"));
  ::unlink(t.File("area.jdx").c_str());
  WriteTextFile(t.File("text.jdt"), "some text");  // a text file without its header
  struct Case {
    std::string id, reason;
  } cases[] = {
      {"h001" + t.File("hmb"), "open " + t.File("hmb/MSGHDR.BBS") + ": No such file or directory"},
      {"j" + t.File("area"), "open " + t.File("area.jdx") + ": No such file or directory"},
      {"j" + t.File("text"), "open " + t.File("text.jhr") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    MsgArea a;
    EXPECT_FALSE(MsgOpenArea(a, c.id)) << c.id;
    // The reason is compared in full: the action, the path of the missing file and the system's
    // error text.
    EXPECT_EQ(a.failure, c.reason);
  }
  EXPECT_FALSE(Exists(t.File("hmb/MSGHDR.BBS")));
  EXPECT_FALSE(Exists(t.File("area.jdx")));
  EXPECT_FALSE(Exists(t.File("text.jhr")));
}

TEST(KitOpen, IdentifierLetterAndBoard) {
  struct Case {
    std::string id;
    MsgFormat format;
    std::string location;
    int board;
  } cases[] = {
      {"h001/bbs/msg/", MsgFormat::Hudson, "/bbs/msg/", 1},
      {"H200/bbs/msg", MsgFormat::Hudson, "/bbs/msg/", 200},
      {"h045/", MsgFormat::Hudson, "/", 45},
      {"j/bbs/jam/sysop", MsgFormat::Jam, "/bbs/jam/sysop", 0},
      {"J/x", MsgFormat::Jam, "/x", 0},
      {"f/bbs/net", MsgFormat::FidoMsg, "/bbs/net/", 0},
      {"F/", MsgFormat::FidoMsg, "/", 0},
  };
  // The letter counts in either case. Hudson and Fido locations are directories and get a closing
  // slash if they lack one; a JAM location is the start of file names and stays as it is. Formats
  // without boards report 0.
  for (const Case& c : cases) {
    MsgFormat f;
    std::string loc;
    // Starts at a value that no case expects, so a parser that leaves the board unset fails the
    // comparison.
    int board = -1;
    ASSERT_TRUE(ParseAreaIdentifier(c.id, f, loc, board)) << c.id;
    EXPECT_EQ(f, c.format) << c.id;
    EXPECT_EQ(loc, c.location) << c.id;
    EXPECT_EQ(board, c.board) << c.id;
  }
}

TEST(KitWrite, FailedWriteClosesTheAreaAndReleasesTheLock) {
  TempDir t;
  FreshBases b = MakeAll(t.path);
  ASSERT_EQ(PostOne(b.hudson, 1), 0);
  // MSGIDX cut short: the append must refuse to build on it.
  ASSERT_EQ(::truncate(t.File("hmb/MSGIDX.BBS").c_str(), 2), 0);
  MsgArea a;
  ASSERT_TRUE(MsgOpenArea(a, b.hudson));
  FillDraft(a, 2);
  EXPECT_EQ(MsgWriteMessage(a), kMsgBaseDamaged);
  EXPECT_FALSE(a.isOpen);
  EXPECT_TRUE(a.files.empty());
  // A second write gives a different code, as the failed one has already closed the area. Callers
  // have to open it again before they retry.
  EXPECT_EQ(MsgWriteMessage(a), kMsgNotOpen);
  // MSGIDX short of a whole record that MSGINFO counts: not an interrupted
  // append, so the message in MSGHDR is not dropped.
  ASSERT_EQ(::truncate(t.File("hmb/MSGIDX.BBS").c_str(), 0), 0);
  EXPECT_EQ(PostOne(b.hudson, 2), kMsgBaseDamaged);
  std::string hdr;
  ASSERT_TRUE(ReadTextFile(t.File("hmb/MSGHDR.BBS"), hdr));
  // The one header of 187 bytes is still there: the refused post neither cut the file nor added to
  // it.
  EXPECT_EQ(hdr.size(), 187u);
  // JAM with a bad signature.
  std::string jhr;
  ReadTextFile(t.File("sysop.jhr"), jhr);
  jhr[0] = 'X';
  WriteTextFile(t.File("sysop.jhr"), jhr);
  // The same MsgArea is opened again for another base, which works because the failed write left
  // it closed and without files.
  ASSERT_TRUE(MsgOpenArea(a, b.jam));
  FillDraft(a, 2);
  EXPECT_EQ(MsgWriteMessage(a), kMsgBaseDamaged);
  EXPECT_FALSE(a.isOpen);
}

// INTL, FMPT and TOPT are addresses in JAM, however the kludge line is
// spelt; the other kludges keep their subfield.
TEST(KitWrite, JamAddressKludgesNeverBecomeKludgeSubfields) {
  TempDir t;
  MakeJamBase(t.File("area"));
  const char* lines[] = {"INTL2:5/9 2:5/7", "INTL 2:5/9 2:5/7", "INTL:2:5/9", "INTL",
                         "FMPT1",           "TOPT 3",           "TOPT",       "CHRS: LATIN-1 2"};
  MsgArea a;
  ASSERT_TRUE(MsgOpenArea(a, "j" + t.File("area")));
  FillDraft(a, 1);
  // The control byte is joined at run time. In one literal, "\x01" followed by FMPT or CHRS would
  // take the F or C as a further hex digit and give a different character.
  for (const char* l : lines) MsgAddKludge(a, std::string("\x01") + l);
  ASSERT_EQ(MsgWriteMessage(a), 0);
  MsgCloseArea(a);
  BaseReport r = Check("j" + t.File("area"));
  EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
  ASSERT_EQ(r.messages.size(), 1u);
  std::vector<std::string> kludges;
  for (const auto& [id, data] : r.messages[0].subfields)
    if (id == kJsFtsKludge) kludges.push_back(data);
  // Of the eight lines just CHRS may come back as a kludge subfield; with INTL, FMPT and TOPT even
  // a bare name or a missing space must not let one through.
  EXPECT_EQ(kludges, std::vector<std::string>{"CHRS: LATIN-1 2"}) << FormatReport(r);
}

// ActiveMsgs counts the live messages whatever it said before the append:
// a deleted header and a purged index record are not counted, and a counter
// one short (an append that died before it) is put right.
TEST(KitWrite, JamAppendRecountsActiveMessages) {
  struct Case {
    const char* what;
    uint32_t activeBefore;
  } cases[] = {{"counter right", 2}, {"counter one short", 1}, {"counter far off", 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    MakeJamBase(t.File("area"));
    std::string id = "j" + t.File("area");
    for (int n = 1; n <= 4; ++n) ASSERT_EQ(PostOne(id, n), 0);
    std::string jhr, jdx;
    ASSERT_TRUE(ReadTextFile(t.File("area.jhr"), jhr));
    ASSERT_TRUE(ReadTextFile(t.File("area.jdx"), jdx));
    // Message 2: header marked deleted; message 3: index record purged.
    uint32_t hdr2 = GetU32(reinterpret_cast<const uint8_t*>(jdx.data()) + 12);
    // The deleted bit is added to the attributes already there, so the header stays valid apart
    // from being marked.
    PutLe32(jhr, hdr2 + kJmAttribute, GetU32(reinterpret_cast<const uint8_t*>(jhr.data()) + hdr2 + kJmAttribute) |
                                          kJamDeleted);
    PutLe32(jdx, 16, kJamNone);
    PutLe32(jdx, 20, kJamNone);
    PutLe32(jhr, kJaActiveMsgs, c.activeBefore);
    ASSERT_TRUE(WriteTextFile(t.File("area.jhr"), jhr));
    ASSERT_TRUE(WriteTextFile(t.File("area.jdx"), jdx));
    ASSERT_EQ(PostOne(id, 5), 0);
    BaseReport r = Check(id);
    EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
    // Four posts, less one deleted and one purged, plus the new one make 3, whichever counter the
    // case started with.
    EXPECT_EQ(r.messages.size(), 3u);
    EXPECT_EQ(r.activeCounter, 3u);
  }
}

TEST(KitWrite, HudsonRefusesNumbersPastTheSignedRange) {
  TempDir t;
  MakeHudsonBase(t.File("hmb"));
  // A MSGINFO of the right size with zero counters except the highest number. Its bytes ff 7f, low
  // byte first, are 32767; the next number, 32768, no longer fits a signed 16-bit field, so the
  // post is refused.
  std::string info(406, '\0');
  info[2] = '\xff';
  info[3] = '\x7f';  // HighMsg 32767
  WriteTextFile(t.File("hmb/MSGINFO.BBS"), info);
  EXPECT_EQ(PostOne("h001" + t.File("hmb"), 1), kMsgBaseFull);
}

TEST(KitWrite, EmptyTextAndLongNamesAreCut) {
  TempDir t;
  FreshBases b = MakeAll(t.path);
  for (const std::string& id : {b.hudson, b.jam, b.fido}) {
    MsgArea a;
    ASSERT_TRUE(MsgOpenArea(a, id));
    // No text is added after this, so the post also covers a message with an empty body.
    MsgStartMessage(a);
    MsgSetFrom(a, std::string(60, 'F'));
    MsgSetTo(a, std::string(60, 'T'));
    MsgSetSubject(a, std::string(120, 'S'));
    MsgSetDate(a, "12-31-99");
    MsgSetTime(a, "23:59:59");
    ASSERT_EQ(MsgWriteMessage(a), 0);
    MsgCloseArea(a);
    BaseReport r = Check(id);
    EXPECT_TRUE(ReportIsClean(r, true)) << FormatReport(r);
    ASSERT_EQ(r.messages.size(), 1u);
    const StoredMessage& m = r.messages[0];
    // The JAM names keep their 60 characters and its subject is cut to 100. Hudson fields hold 35
    // and 72 characters beside the length byte. Fido fields of 36 and 72 bytes give one up to the
    // closing zero, which leaves 35 and 71.
    size_t name = id[0] == 'j' ? 60 : 35, subject = id[0] == 'j' ? 100 : id[0] == 'h' ? 72 : 71;
    EXPECT_EQ(m.from.size(), name);
    EXPECT_EQ(m.to.size(), name);
    EXPECT_EQ(m.subject.size(), subject);
    EXPECT_TRUE(m.lines.empty());
  }
}

}  // namespace
