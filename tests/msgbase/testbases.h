// Empty bases of each format and a few ways to fill and post into them, for
// the message-base and posting tests.
#pragma once
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/basecheck.h"
#include "msgbase/formats.h"
#include "platform/dosfile.h"
#include "support/tempdir.h"

namespace testbases {

// The exact name exists (no case folding).
inline bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

inline void PutLe32(std::string& s, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[off + i] = static_cast<char>(v >> (8 * i));
}

// Hudson base in `dir`: MSGINFO.BBS of 406 zero bytes, the other files empty.
inline void MakeHudsonBase(const std::string& dir) {
  ::mkdir(dir.c_str(), 0755);
  WriteTextFile(dir + "/MSGINFO.BBS", std::string(406, '\0'));
  for (const char* f : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) WriteTextFile(dir + "/" + f, "");
}

// JAM area `base` (path without extension): area header only, other files empty.
inline void MakeJamBase(const std::string& base, bool withLastRead = true) {
  std::string hdr(1024, '\0');
  std::memcpy(&hdr[0], "JAM\0", 4);
  PutLe32(hdr, 4, 1709647629u);
  PutLe32(hdr, 8, 1);
  PutLe32(hdr, 16, 0xFFFFFFFFu);
  PutLe32(hdr, 20, 1);
  WriteTextFile(base + ".jhr", hdr);
  WriteTextFile(base + ".jdt", "");
  WriteTextFile(base + ".jdx", "");
  if (withLastRead) WriteTextFile(base + ".jlr", "");
}

inline void MakeFidoDir(const std::string& dir) { ::mkdir(dir.c_str(), 0755); }

// A draft with the usual fields; `n` makes texts differ between messages.
inline void FillDraft(MsgArea& a, int n) {
  MsgStartMessage(a);
  MsgAddKludge(a, "\x01MSGID 2:5/7.1");
  MsgAddKludge(a, "\x01PID ORVEL 3.2");
  MsgAddText(a, "Message number " + std::to_string(n));
  MsgAddText(a, "");
  MsgAddText(a, std::string(300, static_cast<char>('a' + n % 26)));  // spans Hudson blocks
  MsgSetFrom(a, "Poster " + std::to_string(n));
  MsgSetTo(a, "Sysop");
  MsgSetSubject(a, "Subject " + std::to_string(n));
  MsgSetPrivate(a, true);
  MsgSetLocal(a, true);
  MsgSetDate(a, "03-05-24");
  MsgSetTime(a, "14:07:09");
  MsgSetOrigin(a, {2, 5, 7, 1});
  MsgSetDestination(a, {2, 5, 9, 0});
}

// Every message as FillDraft wrote it.
inline void ExpectWholeMessages(const BaseReport& r) {
  for (const StoredMessage& m : r.messages) {
    ASSERT_EQ(m.from.rfind("Poster ", 0), 0u) << m.from;
    int n = std::stoi(m.from.substr(7));
    EXPECT_EQ(m.subject, "Subject " + std::to_string(n));
    ASSERT_GE(m.lines.size(), 3u);
    EXPECT_EQ(m.lines[m.lines.size() - 3], "Message number " + std::to_string(n));
    EXPECT_EQ(m.lines.back(), std::string(300, static_cast<char>('a' + n % 26)));
  }
}

// Posts one filled message into the area; the kit's result, or -1 if it would not open.
inline int PostOne(const std::string& id, int n) {
  MsgArea a;
  if (!MsgOpenArea(a, id)) return -1;
  FillDraft(a, n);
  int rc = MsgWriteMessage(a);
  if (rc == 0) MsgCloseArea(a);
  return rc;
}

inline BaseReport Check(const std::string& id) {
  BaseReport r;
  CheckArea(id, r);
  return r;
}

// Runs `fn` in a child process; its exit status (or 128 + signal).
template <typename Fn>
int InChild(Fn fn) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int rc = fn();
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The identifiers of a fresh base of each format inside `dir`.
struct FreshBases {
  std::string hudson, jam, fido;
};
inline FreshBases MakeAll(const std::string& dir) {
  FreshBases b;
  MakeHudsonBase(dir + "/hmb");
  b.hudson = "h001" + dir + "/hmb/";
  MakeJamBase(dir + "/sysop");
  b.jam = "j" + dir + "/sysop";
  MakeFidoDir(dir + "/netmail");
  b.fido = "f" + dir + "/netmail/";
  return b;
}

}  // namespace testbases
