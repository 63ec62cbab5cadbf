// Wall clock, BIOS-style tick count, monotonic time and sleeps. Tests can fix
// the wall clock through the seam below; waits always use the monotonic clock.
#pragma once
#include <time.h>

#include <cstdint>

struct LocalDateTime {
  int year = 0, month = 0, day = 0;       // 4-digit year, 1-12, 1-31
  int hour = 0, minute = 0, second = 0;   // 0-23, 0-59, 0-59
  int hundredths = 0;                     // 0-99
  int dayOfWeek = 0;                      // 0 Sunday .. 6 Saturday
};

LocalDateTime ClockNow();                 // local date and time (or the fixed test time)
uint32_t BiosTicks();                     // ticks since local midnight, 18.2 Hz (0..1573039)
int64_t MonotonicMs();
// The monotonic clock at the kernel tick (a few ms), several times cheaper:
// for "is it time to look again" tests made on every key.
int64_t MonotonicCoarseMs();
// Wall-clock seconds since 1970 from the cheap coarse clock (a few ms behind
// the exact one), for "has a minute passed" tests on every key; -1 while the
// test seam is set.
int64_t ClockCoarseSeconds();
void SleepMs(int ms);                     // nanosleep, restarted after signals
// The date and time as the C library's broken-down time (tm_isdst 0).
tm CalendarTime(const LocalDateTime& t);
// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day);

// Test seam: while set, ClockNow returns `t`, advancing with real time when
// `running`, frozen otherwise. ClockUseReal goes back to the system clock.
void ClockSetFixed(const LocalDateTime& t, bool running);
void ClockUseReal();
