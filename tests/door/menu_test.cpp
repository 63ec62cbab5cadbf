// The built-in menu screen: exactly 80 visible columns a row, and its exact
// bytes against a checked-in capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door/doorapp.h"
#include "door/mainloop.h"
#include "door/menu.h"

namespace {

const std::string E = "\x1b";
const std::string kBorder = E + "[0;36;44m";
const std::string kShadow = E + "[1;30;40m\xDB   ";

// Splits the screen into rows of 80 visible columns; escape sequences belong
// to the row of the character that follows them.
std::vector<std::string> Rows(const std::string& s, std::string* rest) {
  std::vector<std::string> rows;
  std::string row;
  int cols = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b') {
      size_t j = i + 2;
      while (j < s.size() && !std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
      row += s.substr(i, j - i + 1);
      i = j;
      continue;
    }
    row += s[i];
    if (++cols == 80) {
      rows.push_back(row);
      row.clear();
      cols = 0;
    }
  }
  *rest = row;
  return rows;
}

TEST(BuiltInMenu, IsTwentyTwoRowsOfEightyColumns) {
  std::string rest;
  std::vector<std::string> rows = Rows(BuiltInMenu(), &rest);
  ASSERT_EQ(rows.size(), 22u);
  EXPECT_EQ(rest, "") << "bytes after the last full row";
  // Every row after the first starts its own colour: a sheared row would
  // begin in the middle of another row's text.
  for (int r = 3; r <= 21; ++r) EXPECT_EQ(rows[r - 1].substr(0, kBorder.size()), kBorder) << "row " << r;
  for (int r = 2; r <= 21; ++r)
    EXPECT_EQ(rows[r - 1].substr(rows[r - 1].size() - kShadow.size()), kShadow) << "row " << r;
}

// The whole menu against a checked-in capture of its bytes; a difference is
// reported by the first row that differs. ORVEL_UPDATE_GOLDEN=1 writes the
// capture anew (only after a deliberate change of the menu).
TEST(BuiltInMenu, MatchesTheCapture) {
  const std::string path = std::string(ORVEL_SOURCE_DIR) + "/tests/door/golden/builtin-menu.ans";
  const std::string menu = BuiltInMenu();
  if (std::getenv("ORVEL_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << menu;
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (menu == golden) return;
  std::string restMenu, restGolden;
  std::vector<std::string> rows = Rows(menu, &restMenu), want = Rows(golden, &restGolden);
  for (size_t r = 0; r < std::max(rows.size(), want.size()); ++r) {
    std::string got = r < rows.size() ? rows[r] : "", expected = r < want.size() ? want[r] : "";
    ASSERT_EQ(got, expected) << "row " << r + 1;
  }
  EXPECT_EQ(restMenu, restGolden) << "bytes after the last full row";
  FAIL() << "the menu differs from " << path;
}

TEST(IdleWait, WakesForTheNextMinuteBoundary) {
  struct Case { int second, hundredths, ms; };
  const Case cases[] = {
      {59, 50, 500}, {59, 99, 10}, {0, 0, kIdleWaitMaxMs}, {30, 0, kIdleWaitMaxMs}, {59, 0, 1000},
  };
  for (const Case& c : cases) {
    LocalDateTime t;
    t.second = c.second;
    t.hundredths = c.hundredths;
    EXPECT_EQ(IdleWaitMs(t), c.ms) << c.second << "." << c.hundredths;
  }
}

}  // namespace
