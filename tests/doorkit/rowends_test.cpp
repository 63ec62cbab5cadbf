// Row ends for a caller wider than 80 columns: a full 80-column row gets its
// CR LF only when more text follows on the next row; cursor moves, CR and the
// door's own line ends keep the position right.
#include "doorkit/rowends.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Through(const std::string& in) {
  RowEnder r;
  std::string out;
  for (char c : in) RowEndsFeed(r, static_cast<uint8_t>(c), out);
  return out;
}

TEST(RowEnds, FullRowsAreEndedOnlyWhereTheWrapWasMeant) {
  const std::string row(80, 'x');
  const std::string col79(79, 'y');
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"two full rows", row + row, row + "\r\n" + row},
      {"colours between count for nothing", row + "\x1b[0;36;44m" + "z", row + "\x1b[0;36;44m\r\nz"},
      {"a row of 79 is no full row", col79 + "z", col79 + "z"},
      {"the door's own line end after a full row", row + "\r\nz", row + "\r\nz"},
      {"a cursor move after a full row", row + "\x1b[5;1Hz", row + "\x1b[5;1Hz"},
      {"a move to column 80, then text", "\x1b[3;80Hab", "\x1b[3;80Ha\r\nb"},
      {"back by one from a full row", row + "\bz", row + "\bz"},
      {"clear and home starts afresh", row + "\x1b[2J\x1b[H" + row, row + "\x1b[2J\x1b[H" + row},
      {"forward moves count", "\x1b[75C" + std::string(5, 'a') + "b", "\x1b[75C" + std::string(5, 'a') + "\r\nb"},
      {"saved and restored position", "\x1b[1;80H\x1b[s\x1b[1;1Hq\x1b[uab", "\x1b[1;80H\x1b[s\x1b[1;1Hq\x1b[ua\r\nb"},
      {"CP437 box glyphs are characters", std::string(80, '\xC4') + "\xB3", std::string(80, '\xC4') + "\r\n\xB3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Through(c.in), c.out) << c.what;
}

}  // namespace
