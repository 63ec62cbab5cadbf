// msgbase-check: prints every message of a Hudson, JAM or *.MSG base and
// exits 1 on any inconsistency (2 on a usage error).
//   msgbase-check [--strict] AREA-ID            e.g. h001/bbs/msgbase/ or j/bbs/jam/sysop
//   msgbase-check [--strict] hudson|jam|msg PATH [BOARD]
// --strict also fails on what other tools are known to let drift (JAM
// ActiveMsgs, index CRCs, missing .jlr, a *.MSG text without its NUL).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "msgbase/basecheck.h"
#include "msgbase/fidomsgread.h"
#include "msgbase/hudsonread.h"
#include "msgbase/jamread.h"

int main(int argc, char** argv) {
  int i = 1;
  bool strict = false;
  if (i < argc && std::string(argv[i]) == "--strict") {
    strict = true;
    ++i;
  }
  BaseReport report;
  if (argc - i == 1) {
    if (!CheckArea(argv[i], report)) {
      std::fprintf(stderr, "msgbase-check: bad area identifier %s\n", argv[i]);
      return 2;
    }
  } else if (argc - i >= 2) {
    std::string type = argv[i], path = argv[i + 1];
    if (type == "hudson") CheckHudsonBase(path, argc - i >= 3 ? std::atoi(argv[i + 2]) : 0, report);
    else if (type == "jam") CheckJamBase(path, report);
    else if (type == "msg") CheckFidoDirectory(path, report);
    else {
      std::fprintf(stderr, "msgbase-check: unknown base type %s\n", type.c_str());
      return 2;
    }
  } else {
    std::fprintf(stderr, "usage: msgbase-check [--strict] AREA-ID | hudson|jam|msg PATH [BOARD]\n");
    return 2;
  }
  std::string text = FormatReport(report);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return ReportIsClean(report, strict) ? 0 : 1;
}
