/*
 * Splits a UTC millisecond count into date and time of day with std::chrono, applying no time
 * zone, and reads the current count from the system clock.
 */
#include "foundation/UtcTime.h"

#include <chrono>
#include <cstdio>

void FormatUtcTime(std::int64_t unixMs, char* text) {
  using namespace std::chrono;
  const sys_time<milliseconds> at{milliseconds(unixMs)};
  // Rounding down keeps the time of day non-negative before the epoch too: -1 falls on the
  // previous day at 23:59:59.999.
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{at - day};
  std::snprintf(
      text, kUtcTimeChars, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
}

std::int64_t UtcNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
