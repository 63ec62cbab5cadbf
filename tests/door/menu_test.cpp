// The built-in menu screen: exact bytes and exactly 80 visible columns a row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/doorapp.h"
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

std::string Rep(char c, int n) { return std::string(n, c); }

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

TEST(BuiltInMenu, FrameRowsAreExact) {
  std::string rest;
  std::vector<std::string> rows = Rows(BuiltInMenu(), &rest);
  ASSERT_EQ(rows.size(), 22u);
  EXPECT_EQ(rows[0], E + "[40m" + E + "[2J" + E + "[H" + kBorder + "\xC9" + Rep('\xCD', 74) + "\xBB" + E + "[40m    ");
  EXPECT_EQ(rows[1], E + "[44m\xBA" + Rep(' ', 13) + E + "[1m" + kProgramTitle + Rep(' ', 21) + kBorder + "\xBA" +
                         kShadow);
  EXPECT_EQ(rows[2], kBorder + "\xBA" + Rep(' ', 21) + E + "[1m" + kMenuCredit + Rep(' ', 32) + kBorder + "\xBA" +
                         kShadow);
  EXPECT_EQ(rows[3], kBorder + "\xCC" + Rep('\xCD', 74) + "\xB9" + kShadow);
  EXPECT_EQ(rows[4], kBorder + "\xBA" + Rep(' ', 74) + "\xBA" + kShadow);
  EXPECT_EQ(rows[20], kBorder + "\xC8" + Rep('\xCD', 74) + "\xBC" + kShadow);
  EXPECT_EQ(rows[21], " " + Rep('\xDF', 76) + E + "[0m   ");
}

std::string Top() {
  return E + "[37m\xDA\xC4\xC4\xC4" + E + "[30m\xBF " + E + "[37m\xDA" + Rep('\xC4', 23) + E + "[30m\xBF";
}
std::string Middle(char key, const std::string& label) {
  return E + "[37m\xB3 " + E + "[1;33m" + key + " " + E + "[0;30;44m\xB3 " + E + "[37m\xB3 " + E + "[1m" + label +
         Rep(' ', 22 - static_cast<int>(label.size())) + E + "[0;30;44m\xB3";
}
std::string Bottom() {
  return E + "[37m\xC0" + E + "[30m\xC4\xC4\xC4\xD9 " + E + "[37m\xC0" + E + "[30m" + Rep('\xC4', 23) + "\xD9";
}
std::string Pair(const std::string& l, const std::string& r) {
  return kBorder + "\xBA    " + l + "  " + r + "      " + E + "[36m\xBA" + kShadow;
}
std::string Single(const std::string& l) { return kBorder + "\xBA    " + l + Rep(' ', 39) + E + "[36m\xBA" + kShadow; }

TEST(BuiltInMenu, ButtonRowsAreExact) {
  std::string rest;
  std::vector<std::string> rows = Rows(BuiltInMenu(), &rest);
  ASSERT_EQ(rows.size(), 22u);
  struct Case { int row; char lk; const char* l; char rk; const char* r; };
  const Case cases[] = {
      {6, 'W', "Write New Message", 'U', "Upload New Message"},
      {9, 'R', "Read Current message", '?', "Some Help"},
      {12, 'P', "Program Info", 'G', "Log Out"},
      {15, 'Y', "Yell Sysop", 'Q', "Quit"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rows[c.row - 1], Pair(Top(), Top())) << "row " << c.row;
    EXPECT_EQ(rows[c.row], Pair(Middle(c.lk, c.l), Middle(c.rk, c.r))) << "row " << c.row + 1;
    EXPECT_EQ(rows[c.row + 1], Pair(Bottom(), Bottom())) << "row " << c.row + 2;
  }
  EXPECT_EQ(rows[17], Single(Top()));
  EXPECT_EQ(rows[18], Single(Middle('S', "Send message to sysop")));
  EXPECT_EQ(rows[19], Single(Bottom()));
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
