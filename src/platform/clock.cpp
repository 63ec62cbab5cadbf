// Wall clock, BIOS tick count, monotonic time and sleeps, with a settable
// wall clock for tests.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kTicksPerDay = 1573040;

struct ClockSeam {
  bool fixed = false;
  bool running = false;
  time_t base = 0;            // the fixed time as local calendar seconds (timegm of the fields)
  int baseHundredths = 0;
  int64_t setAtMs = 0;        // monotonic time when it was set
};
ClockSeam gSeam;

// Local calendar fields plus hundredths into our struct.
LocalDateTime FromTm(const tm& t, int hundredths) {
  LocalDateTime d;
  d.year = t.tm_year + 1900;
  d.month = t.tm_mon + 1;
  d.day = t.tm_mday;
  d.hour = t.tm_hour;
  d.minute = t.tm_min;
  d.second = t.tm_sec;
  d.hundredths = hundredths;
  d.dayOfWeek = t.tm_wday;
  return d;
}

}  // namespace

LocalDateTime ClockNow() {
  if (gSeam.fixed) {
    // The fixed time is kept as UTC calendar arithmetic so no time zone or
    // daylight-saving change can shift it.
    int64_t centis = gSeam.baseHundredths;
    time_t secs = gSeam.base;
    if (gSeam.running) {
      centis += (MonotonicMs() - gSeam.setAtMs) / 10;
      secs += static_cast<time_t>(centis / 100);
      centis %= 100;
    }
    tm t{};
    gmtime_r(&secs, &t);
    return FromTm(t, static_cast<int>(centis));
  }
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  return FromTm(t, static_cast<int>(ts.tv_nsec / 10000000));
}

int64_t ClockCoarseSeconds() {
  if (gSeam.fixed) return -1;
  timespec ts;
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

uint32_t BiosTicks() {
  LocalDateTime t = ClockNow();
  int64_t centis = ((t.hour * 60 + t.minute) * 60 + t.second) * 100LL + t.hundredths;
  return static_cast<uint32_t>(centis * kTicksPerDay / (kSecondsPerDay * 100));
}

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t MonotonicCoarseMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int ms) {
  if (ms <= 0) return;
  // Signals (a hang-up) interrupt nanosleep; the rest of the time is slept
  // and the caller notices the carrier loss afterwards.
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

tm CalendarTime(const LocalDateTime& t) {
  tm c{};
  c.tm_year = t.year - 1900;
  c.tm_mon = t.month - 1;
  c.tm_mday = t.day;
  c.tm_hour = t.hour;
  c.tm_min = t.minute;
  c.tm_sec = t.second;
  return c;
}

void ClockSetFixed(const LocalDateTime& t, bool running) {
  tm c = CalendarTime(t);
  gSeam.base = timegm(&c);
  gSeam.baseHundredths = t.hundredths;
  gSeam.running = running;
  gSeam.setAtMs = MonotonicMs();
  gSeam.fixed = true;
}

void ClockUseReal() { gSeam.fixed = false; }

int64_t DaysFromCivil(int year, int month, int day) {
  // Counted in 400-year eras from 0000-03-01, so the leap day ends a year.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}
