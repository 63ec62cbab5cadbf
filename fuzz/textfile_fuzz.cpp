// The text-file reader behind the message files and the upload, and the
// snippet reader: any file gives at most the lines asked for, each at most
// 255 characters, with no line end or Ctrl-Z inside.
#include <vector>

#include "door/msgfiles.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::Scratch() + "/text.ANS";
  if (size == 0) return 0;
  size_t maxLines = data[0] % 20;
  fuzz::WriteFile(path, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  std::vector<std::string> lines;
  if (!ReadTextLines(path, maxLines, lines)) fuzz::Broken("an existing file was not read");
  if (lines.size() > maxLines) fuzz::Broken("more lines than asked for");
  for (const std::string& l : lines) {
    if (l.size() > kTextLineMax) fuzz::Broken("a line longer than 255");
    if (l.find_first_of("\r\n\x1a") != std::string::npos) fuzz::Broken("a line end or Ctrl-Z inside a line");
  }
  ReadSnippet(path);
  for (const std::string& s : gSnippet)
    if (s.size() > kTextLineMax) fuzz::Broken("a snippet line longer than 255");
  return 0;
}
