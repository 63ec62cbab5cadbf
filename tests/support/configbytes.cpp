/*
 * Builds and reads a fixed-size configuration image held in a string, each field at a hard-coded
 * offset. ExpectedDefaultConfig starts from kCfgSize zero bytes and lays its values over them, so
 * whatever it does not write stays zero.
 */
#include "support/configbytes.h"

// The length takes one byte, so text can have at most 255 characters. It replaces as many bytes as
// it has, which keeps the image size as long as the field lies inside it.
void CfgPutString(std::string& image, size_t offset, const std::string& text) {
  image[offset] = static_cast<char>(text.size());
  image.replace(offset + 1, text.size(), text);
}

void CfgPutWord(std::string& image, size_t offset, uint16_t value) {
  // Low byte first: 3110 is 0x0C26 and is stored as 0x26, 0x0C.
  image[offset] = static_cast<char>(value & 0xFF);
  image[offset + 1] = static_cast<char>(value >> 8);
}

uint16_t CfgGetWord(const std::string& image, size_t offset) {
  // The casts to uint8_t stop a byte of 0x80 or more from being sign-extended into the other half.
  return static_cast<uint16_t>(static_cast<uint8_t>(image[offset]) |
                               (static_cast<uint8_t>(image[offset + 1]) << 8));
}

std::string ExpectedDefaultConfig() {
  std::string c(kCfgSize, '\0');
  CfgPutWord(c, 0, 3110);
  CfgPutString(c, 2, "/bbs/txtfiles/orvel");
  c[822] = 1;
  const char* commands[3] = {"orvel-rx %P %B %U", "orvel-rb %P %B %U", "orvel-rz %P %B %U"};
  for (int i = 0; i < 3; ++i) CfgPutString(c, 1066 + 81 * i, commands[i]);
  const char* names[3] = {"XMODEM", "YMODEM", "ZMODEM"};
  // Slots are 9 bytes apart, a length byte and up to 8 characters. Slot 3 starts at 1903 and is
  // the first to get "<FREE>".
  for (int i = 0; i < 10; ++i) CfgPutString(c, 1876 + 9 * i, i < 3 ? names[i] : "<FREE>");
  const char* keys = "XYZ";
  for (int i = 0; i < 3; ++i) CfgPutString(c, 1966 + 2 * i, std::string(1, keys[i]));
  const char* menuKeys = "QYWRUPG?S";
  for (int i = 0; i < 9; ++i) CfgPutString(c, 1986 + 2 * i, std::string(1, menuKeys[i]));
  CfgPutString(c, 2016, "ORVEL.LOG");
  c[2097] = 0;
  c[2098] = 0;
  c[2099] = 23;
  c[2100] = 59;
  CfgPutString(c, 2101, "/ra/msgbase/");
  c[2182] = 1;
  c[2183] = 1;
  CfgPutString(c, 2255, "2:280/1");
  CfgPutString(c, 2271, "2:280/1");
  c[2287] = 15;
  c[2288] = 0;
  CfgPutWord(c, 2340, 10);
  return c;
}
