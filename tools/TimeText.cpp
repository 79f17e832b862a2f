/*
 * Formats a time point by splitting it into whole seconds, which gmtime_r breaks down, and
 * milliseconds printed behind them.
 */
#include "tools/TimeText.h"

#include <cstdio>
#include <ctime>

std::string UtcTimeText(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch()).count();
  // Floor division, so that a time before 1970 still has milliseconds from 0 to 999.
  long long seconds = sinceEpoch / 1000;
  long long millis = sinceEpoch % 1000;
  // Division truncates toward zero: -1 ms gives 0 s and -1 ms, corrected here to -1 s and 999 ms,
  // which is 23:59:59.999.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const std::time_t whole = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&whole, &parts);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
  return text;
}
