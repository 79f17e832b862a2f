#include "monitor/TimeText.h"

#include <chrono>
#include <cstdio>

namespace monitor {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Reads exactly `count` digits at text[*at], advancing *at.
bool Digits(const std::string& text, std::size_t* at, int count, unsigned* out) {
  unsigned value = 0;
  for (int k = 0; k < count; ++k, ++*at) {
    if (*at >= text.size() || text[*at] < '0' || text[*at] > '9') return false;
    value = value * 10 + static_cast<unsigned>(text[*at] - '0');
  }
  *out = value;
  return true;
}

bool Expect(const std::string& text, std::size_t* at, char c) {
  if (*at >= text.size() || text[*at] != c) return false;
  ++*at;
  return true;
}

unsigned DaysInMonth(std::int64_t y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

std::string FormatUtcMs(std::int64_t ms) {
  const std::int64_t days = FloorDiv(ms, 86400000);
  const std::int64_t inDay = ms - days * 86400000;
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, &y, &m, &d);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<long long>(y), m, d, static_cast<int>(inDay / 3600000),
                static_cast<int>(inDay / 60000 % 60), static_cast<int>(inDay / 1000 % 60),
                static_cast<int>(inDay % 1000));
  return text;
}

bool ParseUtcMs(const std::string& text, std::int64_t* out) {
  std::size_t at = 0;
  unsigned y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0, ms = 0;
  if (!Digits(text, &at, 4, &y) || !Expect(text, &at, '-') || !Digits(text, &at, 2, &m) ||
      !Expect(text, &at, '-') || !Digits(text, &at, 2, &d)) {
    return false;
  }
  if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  if (at < text.size()) {
    if (!Expect(text, &at, 'T') || !Digits(text, &at, 2, &hh) || !Expect(text, &at, ':') ||
        !Digits(text, &at, 2, &mm)) {
      return false;
    }
    if (at < text.size() && text[at] == ':') {
      ++at;
      if (!Digits(text, &at, 2, &ss)) return false;
      if (at < text.size() && text[at] == '.') {
        ++at;
        if (!Digits(text, &at, 3, &ms)) return false;
      }
    }
    if (!Expect(text, &at, 'Z') || at != text.size()) return false;
    if (hh > 23 || mm > 59 || ss > 59) return false;
  }
  *out = DaysFromCivil(y, m, d) * 86400000 + hh * 3600000LL + mm * 60000LL + ss * 1000LL + ms;
  return true;
}

std::int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}
