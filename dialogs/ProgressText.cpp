/*
 * Parses a count, the letters "of" and a total by handing one cursor from step to step; a number
 * moves it only on success.
 */
#include "dialogs/ProgressText.h"

#include <cctype>
#include <limits>

namespace {

void SkipSpace(const char*& p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One optionally signed decimal number after optional white space; false (and `p` and
// `value` untouched) when none is there.
bool ParseNumber(const char*& p, std::int32_t* value) {
  const char* q = p;
  SkipSpace(q);
  const bool negative = *q == '-';
  if (*q == '+' || *q == '-') ++q;
  if (!IsDigit(*q)) return false;
  const std::int64_t limit =
      negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
               : std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  for (; IsDigit(*q); ++q) {
    magnitude = magnitude * 10 + (*q - '0');
    // Clamping at each digit keeps the next product far inside 64 bits however long the number is:
    // 9999999999 ends as 2147483647.
    if (magnitude > limit) magnitude = limit;
  }
  *value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  p = q;
  return true;
}

}  // namespace

void ParseProgress(const char* text, std::int32_t* done, std::int32_t* total) {
  const char* p = text;
  if (!ParseNumber(p, done)) return;
  SkipSpace(p);
  // The second character is read only when the first is 'o', so the terminator is never passed.
  if (p[0] != 'o' || p[1] != 'f') return;
  p += 2;
  ParseNumber(p, total);
}
