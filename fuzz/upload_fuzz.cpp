// The upload's protocol command and line filter. The caller's name from the
// drop file is filled in for %U: a shell word lexer must read it back as one
// literal word (cut only where the command would grow too long), with no
// shell character left unquoted. The line filter must remove what breaks
// the message frame.
#include <string>
#include <vector>

#include "door/upload.h"
#include "doorkit/callrecord.h"
#include "fuzzsupport.h"

namespace {

// Splits a command as a POSIX shell does (quotes and backslashes removed);
// false when a character that the shell would act on stands unquoted.
bool LexWords(const std::string& s, std::vector<std::string>& words) {
  words.clear();
  std::string cur;
  bool inWord = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(cur);
      cur.clear();
      inWord = false;
      continue;
    }
    if (c == '\'') {
      size_t end = s.find('\'', i + 1);
      if (end == std::string::npos) return false;
      cur += s.substr(i + 1, end - i - 1);
      i = end;
      inWord = true;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= s.size()) return false;
      cur += s[++i];
      inWord = true;
      continue;
    }
    if (std::string("\"`$|&;<>()*?[]{}!\n\r").find(c) != std::string::npos) return false;
    if ((c == '#' || c == '~') && !inWord) return false;
    cur += c;
    inWord = true;
  }
  if (inWord) words.push_back(cur);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  gDrop = DropInfo{};
  gDoor = DoorState{};
  gDrop.ComPort = in.Byte();
  gDoor.Baud = in.Word();
  std::string command = in.Take(in.Byte() % 81);  // a configured command holds 80 characters
  gDrop.UserFullName = in.Take(in.Byte());
  std::string line = in.Rest();

  (void)ExpandCommand(command);

  std::string name = gDrop.UserFullName;
  for (char& c : name)
    if (c == ' ') c = '_';
  if (name.find('\0') == std::string::npos) {
    std::vector<std::string> words;
    std::string expanded = ExpandCommand("rz -b %U");
    if (!LexWords(expanded, words)) fuzz::Broken("unquoted shell character in: " + expanded);
    if (name.empty()) {
      if (words.size() != 2 && words.size() != 3) fuzz::Broken("an empty name changed the words: " + expanded);
    } else {
      if (words.size() != 3 || words[0] != "rz" || words[1] != "-b")
        fuzz::Broken("the name is not one word: " + expanded);
      if (name.compare(0, words[2].size(), words[2]) != 0) fuzz::Broken("the name came back changed: " + expanded);
      if (name.size() <= 60 && words[2] != name) fuzz::Broken("a short name was cut: " + expanded);
    }
  }

  std::string filtered = FilterUploadedLine(line);
  for (char c : filtered)
    if (c == '\x01' || c == '\x17' || c == '\x18') fuzz::Broken("a frame-breaking byte passed the filter");
  return 0;
}
