// The project's one time format, for instants whose text is known.
#include <gtest/gtest.h>

#include <chrono>

#include "tools/TimeText.h"

namespace {

TEST(TimeText, IsIsoUtcWithMillisecondsCutNotRounded) {
  using namespace std::chrono;
  // The row of -1 lies before the epoch: it is 999 ms into the second that starts at -1 s, so the
  // split must floor; cutting toward zero would leave a fraction of -1.
  const struct {
    long long sinceEpochMs;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1797806239123, "2026-12-20T22:37:19.123Z"},
      {1797806239999, "2026-12-20T22:37:19.999Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UtcTimeText(system_clock::time_point(milliseconds(c.sinceEpochMs))), c.text);
  }
  // At 123.999 ms into the second, rounding would give .124.
  const auto almost = system_clock::time_point(milliseconds(1797806239123) + microseconds(999));
  EXPECT_EQ(UtcTimeText(almost), "2026-12-20T22:37:19.123Z");
}

}  // namespace
