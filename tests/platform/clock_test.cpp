/*
 * Checks the settable clock, the BIOS tick count derived from it, and SleepMs. A time set with
 * ClockSetFixed stays in force for the whole process, either frozen or running on, until
 * ClockUseReal, so the tests that set it share a fixture that switches back.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

namespace {

struct FixedClock : ::testing::Test {
  void TearDown() override { ClockUseReal(); }
};

// Leaves dayOfWeek alone; the weekday test relies on the clock to work it out.
LocalDateTime At(int y, int mo, int d, int h, int mi, int s, int hs = 0) {
  LocalDateTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  t.hundredths = hs;
  return t;
}

TEST_F(FixedClock, FrozenTimeIsReturnedWithItsWeekday) {
  ClockSetFixed(At(2001, 2, 1, 9, 5, 3, 42), false);
  LocalDateTime t = ClockNow();
  EXPECT_EQ(t.year, 2001);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 9);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 3);
  EXPECT_EQ(t.hundredths, 42);
  EXPECT_EQ(t.dayOfWeek, 4);  // a Thursday
}

// Ticks are the share of the day times 1573040, rounded down: 3600 / 86400 of it is 65543.3,
// giving 65543. The last hundredth of the day gives 1573039, so the count stays below the full-day
// figure.
TEST_F(FixedClock, BiosTicksFollowTheTimeOfDay) {
  struct Case {
    int h, m, s, hs;
    uint32_t ticks;
  } cases[] = {
      {0, 0, 0, 0, 0},
      {0, 0, 1, 0, 18},        // 1573040 / 86400 = 18.2
      {1, 0, 0, 0, 65543},     // 3600 * 18.2065
      {12, 0, 0, 0, 786520},   // half the day
      {23, 59, 59, 99, 1573039},
  };
  for (const auto& c : cases) {
    ClockSetFixed(At(2026, 3, 1, c.h, c.m, c.s, c.hs), false);
    EXPECT_EQ(BiosTicks(), c.ticks) << c.h << ":" << c.m << ":" << c.s;
  }
}

TEST_F(FixedClock, RunningClockCrossesMidnight) {
  // 95 hundredths plus 120 ms passes midnight by about 70 ms, which changes the year, month and
  // day at once.
  ClockSetFixed(At(2026, 12, 31, 23, 59, 59, 95), true);
  SleepMs(120);
  LocalDateTime t = ClockNow();
  EXPECT_EQ(t.year, 2027);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_LT(BiosTicks(), 100u);
}

TEST_F(FixedClock, RealClockIsTheLocalTime) {
  ClockSetFixed(At(1998, 12, 21, 9, 5, 7), false);
  ClockUseReal();
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  LocalDateTime t = ClockNow();
  EXPECT_EQ(t.year, local.tm_year + 1900);
  // Midnight may pass between the two readings, so a different day is accepted in hour 0.
  EXPECT_EQ(t.day == local.tm_mday || t.hour == 0, true);
}

void Ignore(int) {}

TEST(Sleep, SleepsTheWholeTimeThroughSignals) {
  struct sigaction sa{}, old{};
  // A real handler is needed, since an ignored signal would not interrupt the sleep.
  sa.sa_handler = Ignore;
  sigaction(SIGALRM, &sa, &old);
  itimerval it{};
  it.it_value.tv_usec = 10000;
  it.it_interval.tv_usec = 10000;  // a signal every 10 ms
  setitimer(ITIMER_REAL, &it, nullptr);
  int64_t start = MonotonicMs();
  SleepMs(120);
  int64_t took = MonotonicMs() - start;
  itimerval off{};
  // The timer stops before the old handler returns, because a late SIGALRM with the default action
  // would end the process.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GE(took, 120);
  EXPECT_LT(took, 2000);
}

}  // namespace
