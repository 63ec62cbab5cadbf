// Posting the sysop message from MSGTXT.TMP as the door does: any text file
// goes into a new base of the configured type (created by the post) as one
// message, and the text file is gone. The base passes the check afterwards
// (the strict one for Hudson and JAM; *.MSG keeps the INTL the text carries,
// which may disagree with the header).
#include "fuzzsupport.h"
#include "msgbase/basecheck.h"
#include "sysopmail/posting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string work = [] {
    std::string d = fuzz::Scratch() + "/post";
    ::mkdir(d.c_str(), 0755);
    ::mkdir((d + "/base").c_str(), 0755);
    if (::chdir(d.c_str()) != 0) std::abort();
    return d;
  }();
  if (size == 0) return 0;
  uint8_t type = data[0] % 3 + 1;
  std::string base = work + "/base";
  fuzz::Empty(base);
  fuzz::WriteFile(work + "/MSGTXT.TMP", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  std::string path = type == 2 ? base + "/sysop" : base;
  PostSysopMessage("msgtxt.TMP", "Night Owl", "Sysop", "Call_me", type, 1, path, "2:5/7.1", "9");
  if (!fuzz::Snapshot(work).empty()) fuzz::Broken("MSGTXT.TMP was not posted");
  BaseReport r;
  CheckArea(AreaIdentifier(type, 1, path), r);
  if (!ReportIsClean(r, type != 3)) fuzz::Broken("the base fails its check:\n" + FormatReport(r));
  if (r.messages.size() != 1) fuzz::Broken("not exactly one message:\n" + FormatReport(r));
  return 0;
}
