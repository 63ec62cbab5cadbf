// Posting on a full disk (a small tmpfs filled up, with a little room made
// just before the post): the post fails with the errno text as its reason,
// every base file is back at its length before it, the base passes the
// strict check, and once there is room the next post goes right after the
// messages before (no orphaned text in between).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "msgbase/testbases.h"
#include "support/smalldisk.h"

using namespace testbases;

namespace {

constexpr int kRoomBytes = 12 * 1024;  // freed just before the post: part of its text fits
constexpr int kLongLines = 200;        // 200 lines of 200 characters: 40 KB of text

std::map<std::string, off_t> Sizes(const std::string& dir) {
  std::map<std::string, off_t> out;
  for (const std::string& n : DosListDirectory(dir)) {
    struct stat st;
    if (::stat((dir + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out[n] = st.st_size;
  }
  return out;
}

// Appends a message too long for the room left; the kit's result, or 9 when
// the reason does not name the full disk.
int PostLong(const std::string& id) {
  MsgArea a;
  if (!MsgOpenArea(a, id)) return 8;
  FillDraft(a, 5);
  for (int i = 0; i < kLongLines; ++i) MsgAddText(a, std::string(200, static_cast<char>('A' + i % 26)));
  int rc = MsgWriteMessage(a);
  if (rc == 0) {
    MsgCloseArea(a);
    return 0;
  }
  return a.failure.find("No space left on device") != std::string::npos ? rc : 9;
}

TEST(FullDisk, FailedPostLeavesEveryBaseFileAsItWas) {
  for (char format : {'h', 'j', 'f'}) {
    SCOPED_TRACE(std::string(1, format));
    TempDir t;
    std::string disk = t.File("disk"), why = t.File("why.txt");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    std::string id, baseDir;
    std::map<std::string, off_t> before;
    DiskTrialResult res = RunWithDiskTrouble(
        disk, kDiskFull,
        [&] {
          if (format == 'h') {
            MakeHudsonBase(disk + "/base");
            id = "h001" + disk + "/base";
          } else if (format == 'j') {
            ::mkdir((disk + "/base").c_str(), 0755);
            MakeJamBase(disk + "/base/area");
            id = "j" + disk + "/base/area";
          } else {
            MakeFidoDir(disk + "/base");
            id = "f" + disk + "/base";
          }
          baseDir = disk + "/base";
          PostOne(id, 0);
          PostOne(id, 1);
          before = Sizes(baseDir);
          WriteTextFile(disk + "/room", std::string(kRoomBytes, 'r'));
        },
        [&] {
          ::unlink((disk + "/room").c_str());
          ::_exit(PostLong(id));
        },
        [&] {
          std::string wrong;
          if (Sizes(baseDir) != before) wrong += "base files changed length\n";
          BaseReport r = Check(id);
          if (!ReportIsClean(r, true) || r.messages.size() != 2) wrong += FormatReport(r);
          ::unlink((disk + "/.filler").c_str());
          if (PostOne(id, 2) != 0) wrong += "no post after room was made\n";
          r = Check(id);
          if (!ReportIsClean(r, true) || r.messages.size() != 3) wrong += FormatReport(r);
          // The new message's text follows the old ones directly.
          std::map<std::string, off_t> after = Sizes(baseDir);
          if (format == 'h' && after["MSGTXT.BBS"] != before["MSGTXT.BBS"] + 2 * 256)
            wrong += "MSGTXT.BBS has orphaned blocks\n";
          if (format == 'j' && after["area.jdt"] != before["area.jdt"] + (before["area.jdt"] / 2))
            wrong += "area.jdt has orphaned text\n";
          WriteTextFile(why, wrong);
          return wrong.empty();
        });
    if (!res.supported) GTEST_SKIP() << "mounting a tmpfs needs root";
    EXPECT_EQ(res.actionExit, kMsgIoError);
    std::string wrong;
    ReadTextFile(why, wrong);
    EXPECT_TRUE(res.checkPassed) << wrong;
  }
}

}  // namespace
