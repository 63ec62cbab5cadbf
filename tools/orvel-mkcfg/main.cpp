// orvel-mkcfg: writes an ORVEL.CFG with the defaults and the given fields,
// for demo nodes and tests (the sysop's tool is orvelcfg).
//
//   orvel-mkcfg FILE [Field=value ...]
//
// Fields carry the record's names; numbered ones take the slot after the name
// (OutputFile1=..., OutputEnterPrompt3=1, ProtocolCommand2=...). Switches and
// numbers are decimal.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "platform/dosfile.h"

namespace {

// Sets a numbered field ("OutputFile3") when `field` starts with `name`.
template <size_t N>
bool SetSlot(const std::string& field, const char* name, PString<N> (&slots)[10], const std::string& v) {
  std::string n = name;
  // A bare name such as "OutputFile" is refused too, since a slot number has to follow it.
  if (field.compare(0, n.size(), n) != 0 || field.size() == n.size()) return false;
  // "OutputFile3" leaves "3" after the name and lands in slots[2]; a suffix that does not start
  // with a number reads as 0 and fails the range check below.
  int i = std::atoi(field.c_str() + n.size());
  if (i < 1 || i > 10) return false;
  slots[i - 1].Set(v);
  return true;
}

// Tries the text table, the byte table, the two 16-bit fields and then the numbered ones. False
// means that no name matched or that a slot was outside 1 to 10; main stops on it.
bool SetField(const std::string& f, const std::string& v) {
  ConfigRecord& c = gConfig;
  // Worked out before the kind of field is known and used only by the byte fields and
  // OutputEnterPrompt. Text without leading digits gives 0, and only the low eight bits are kept,
  // so 300 becomes 44.
  uint8_t b = static_cast<uint8_t>(std::atoi(v.c_str()));
  // PString<N> is a different type for each N, so one pointer type could not cover strings of
  // different sizes; each entry carries a setter instead. The lambdas name gConfig directly
  // because one that captured c would not convert to a function pointer.
  struct Text { const char* name; void (*set)(const std::string&); };
  static const Text texts[] = {
      {"MenuFile", [](const std::string& s) { gConfig.MenuFile.Set(s); }},
      {"HeaderFile", [](const std::string& s) { gConfig.HeaderFile.Set(s); }},
      {"FooterFile", [](const std::string& s) { gConfig.FooterFile.Set(s); }},
      {"LogFile", [](const std::string& s) { gConfig.LogFile.Set(s); }},
      {"MsgBasePath", [](const std::string& s) { gConfig.MsgBasePath.Set(s); }},
      {"OriginLine", [](const std::string& s) { gConfig.OriginLine.Set(s); }},
      {"FromAddress", [](const std::string& s) { gConfig.FromAddress.Set(s); }},
      {"ToAddress", [](const std::string& s) { gConfig.ToAddress.Set(s); }},
      {"BbsName", [](const std::string& s) { gConfig.BbsName.Set(s); }},
      {"QuitKey", [](const std::string& s) { gConfig.QuitKey.Set(s); }},
      {"PageKey", [](const std::string& s) { gConfig.PageKey.Set(s); }},
      {"WriteKey", [](const std::string& s) { gConfig.WriteKey.Set(s); }},
      {"ReadKey", [](const std::string& s) { gConfig.ReadKey.Set(s); }},
      {"UploadKey", [](const std::string& s) { gConfig.UploadKey.Set(s); }},
      {"InfoKey", [](const std::string& s) { gConfig.InfoKey.Set(s); }},
      {"LogoffKey", [](const std::string& s) { gConfig.LogoffKey.Set(s); }},
      {"HelpKey", [](const std::string& s) { gConfig.HelpKey.Set(s); }},
      {"SysopMessageKey", [](const std::string& s) { gConfig.SysopMessageKey.Set(s); }},
  };
  for (const Text& t : texts)
    if (f == t.name) {
      t.set(v);
      return true;
    }
  // These fields share one type, so a plain pointer into the record is enough here.
  struct Byte { const char* name; uint8_t* field; };
  const Byte bytes[] = {
      {"DropFileType", &c.DropFileType},       {"UploadEnabled", &c.UploadEnabled},
      {"OwnMenu", &c.OwnMenu},                 {"OwnHeader", &c.OwnHeader},
      {"OwnFooter", &c.OwnFooter},             {"ColourChoiceEnabled", &c.ColourChoiceEnabled},
      {"PageStartHour", &c.PageStartHour},     {"PageStartMinute", &c.PageStartMinute},
      {"PageEndHour", &c.PageEndHour},         {"PageEndMinute", &c.PageEndMinute},
      {"MsgBaseType", &c.MsgBaseType},         {"MsgBaseArea", &c.MsgBaseArea},
      {"TextForeground", &c.TextForeground},   {"TextBackground", &c.TextBackground},
  };
  for (const Byte& t : bytes)
    if (f == t.name) {
      *t.field = b;
      return true;
    }
  if (f == "PageDuration") {
    c.SetPageDuration(static_cast<uint16_t>(std::atoi(v.c_str())));
    return true;
  }
  if (f == "Version") {
    c.SetVersion(static_cast<uint16_t>(std::atoi(v.c_str())));
    return true;
  }
  // 17 is the length of "OutputEnterPrompt": for "OutputEnterPrompt3" the rest is "3", which sets
  // index 2. The bare name gives 0 and is refused.
  if (f.rfind("OutputEnterPrompt", 0) == 0) {
    int i = std::atoi(f.c_str() + 17);
    if (i < 1 || i > 10) return false;
    c.OutputEnterPrompt[i - 1] = b;
    return true;
  }
  // None of these four names begins another, so the order of the tries does not matter.
  return SetSlot(f, "OutputFile", c.OutputFile, v) || SetSlot(f, "ProtocolCommand", c.ProtocolCommand, v) ||
         SetSlot(f, "ProtocolName", c.ProtocolName, v) || SetSlot(f, "ProtocolKey", c.ProtocolKey, v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvel-mkcfg FILE [Field=value ...]\n");
    return 2;
  }
  // The defaults must come first, as the arguments overwrite single fields of the same global
  // record.
  SetDefaults();
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Splits at the first '=', so a value may hold more of them: "OriginLine=a=b" sets "a=b".
    // Nothing after the '=' passes an empty value.
    size_t eq = a.find('=');
    if (eq == std::string::npos || !SetField(a.substr(0, eq), a.substr(eq + 1))) {
      std::fprintf(stderr, "orvel-mkcfg: unknown field in \"%s\"\n", argv[i]);
      // Leaves before the write below, so one bad argument means that FILE is not touched at all.
      return 2;
    }
  }
  // The bytes of the record in memory are the file's contents, so a change to the record's layout
  // changes the file format.
  DosWriteFileAtomic(argv[1], std::string(reinterpret_cast<const char*>(&gConfig), kConfigSize));
  return 0;
}
