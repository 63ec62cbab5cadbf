// orvelmon png: a picture of a message as a PC shows it (80 columns, the VGA
// font, the 16 colours), drawn by libansilove, for the BBS's web page.
#include "picture.h"

#include <ansilove.h>

#include <cstdio>

#include <string>
#include <vector>

#include "moderate.h"
#include "platform/dosfile.h"
#include "platform/storefile.h"

namespace {

constexpr int kColumns = 80;
constexpr int kVgaCellWidth = 9;   // the VGA text mode's 9-dot character cell
constexpr char kEnterPrompt = 0x01;

int Fail(const std::string& why) {
  std::fprintf(stderr, "orvelmon: %s\n", why.c_str());
  return 1;
}

// Renders `ans` into the PNG file `out`; false with the library's reason.
bool RenderPng(const std::string& ansFile, const std::string& out, std::string& why) {
  ansilove_ctx ctx;
  ansilove_options opts;
  if (ansilove_init(&ctx, &opts) != 0) {
    why = "libansilove cannot start";
    return false;
  }
  opts.columns = kColumns;
  opts.font = ANSILOVE_FONT_CP437;
  opts.bits = kVgaCellWidth;
  bool ok = ansilove_loadfile(&ctx, ansFile.c_str()) == 0 && ansilove_ansi(&ctx, &opts) == 0 &&
            ansilove_savefile(&ctx, out.c_str()) == 0;
  if (!ok) why = ansilove_error(&ctx);
  ansilove_clean(&ctx);
  return ok;
}

}  // namespace

int PngCommand(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return 2;
  std::string number = args.size() == 2 ? args[0] : "";
  std::string target = args.back();
  std::string ans, label, why;
  if (!FindMessage(number, ans, label, why)) return Fail(why);
  ans = ans.substr(0, ans.find(kEnterPrompt));

  // The picture is drawn from a private copy and renamed over the target
  // whole, so a web server never serves half a picture.
  std::string work = StoreMakeTempDirectory(DosDirectoryOf(target) + "/.orvelmon-png-", why);
  if (work.empty()) return Fail(DosDirectoryOf(target) + ": " + why);
  std::string src = work + "/message.ans", png = work + "/message.png";
  bool ok = StoreCreateNew(src, ans, 0600, why) && RenderPng(src, png, why) && StoreRename(png, target, why);
  StoreRemoveTree(work);
  if (!ok) return Fail(target + ": " + why);
  std::printf("Picture of %s written to %s.\n", label.c_str(), target.c_str());
  return 0;
}
