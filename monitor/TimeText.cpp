/*
 * Turns epoch milliseconds into text and back. The parser moves one cursor through the text with
 * Digits and Expect, checks the ranges, and adds the time of day to the day count of
 * DaysFromCivil.
 */
#include "monitor/TimeText.h"

#include "foundation/UtcTime.h"

#include <cstdio>

namespace monitor {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, which puts the leap day last in its
  // year.
  y -= m <= 2;
  // Division cuts toward zero, so the 399 makes years before 0 round down to their era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: for May (m - 3 = 2) the term is 308 / 5 = 61, March and April together.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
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
  char text[kUtcTimeChars];
  FormatUtcTime(ms, text);
  return text;
}

bool ParseUtcMs(const std::string& text, std::int64_t* out) {
  std::size_t at = 0;
  unsigned y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0, ms = 0;
  if (!Digits(text, &at, 4, &y) || !Expect(text, &at, '-') || !Digits(text, &at, 2, &m) ||
      !Expect(text, &at, '-') || !Digits(text, &at, 2, &d)) {
    return false;
  }
  // The month is tested first, since DaysInMonth indexes its table with it.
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
    // A date alone takes no 'Z'; after a time of day it is required, with nothing behind it.
    if (!Expect(text, &at, 'Z') || at != text.size()) return false;
    if (hh > 23 || mm > 59 || ss > 59) return false;
  }
  *out = DaysFromCivil(y, m, d) * 86400000 + hh * 3600000LL + mm * 60000LL + ss * 1000LL + ms;
  return true;
}

std::int64_t WallClockMs() { return UtcNowMs(); }

}
