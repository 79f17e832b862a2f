// The one time format: ISO-8601 UTC with milliseconds, written and read back.
#include <gtest/gtest.h>

#include "monitor/TimeText.h"

namespace {

// Each row is checked in both directions, so writing and reading stay exact inverses. The row of
// -1 pins rounding before 1970: one millisecond under zero is .999 of the previous day, not a
// negative fraction.
TEST(TimeText, WritesUtcWithMilliseconds) {
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1798497439123, "2026-12-28T22:37:19.123Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {4102444799999, "2099-12-31T23:59:59.999Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(monitor::FormatUtcMs(c.ms), c.text);
    std::int64_t back = 0;
    ASSERT_TRUE(monitor::ParseUtcMs(c.text, &back)) << c.text;
    EXPECT_EQ(back, c.ms) << c.text;
  }
}

// A date alone means its midnight, and the parts left out count as zero: 22:37 adds 22 * 60 + 37 =
// 1357 minutes to 1797724800000.
TEST(TimeText, ReadsShorterFormsAndRefusesOthers) {
  const struct {
    const char* text;
    std::int64_t ms;
  } good[] = {{"2026-12-20", 1797724800000},
              {"2026-12-20T22:37Z", 1797724800000 + (22 * 60 + 37) * 60000LL},
              {"2026-12-20T22:37:19Z", 1797724800000 + ((22 * 60 + 37) * 60 + 19) * 1000LL}};
  for (const auto& c : good) {
    std::int64_t ms = 0;
    ASSERT_TRUE(monitor::ParseUtcMs(c.text, &ms)) << c.text;
    EXPECT_EQ(ms, c.ms) << c.text;
  }
  // A time needs its Z, a fraction needs three digits, and the day must exist: 2026 is no leap
  // year, so 29 February is refused.
  for (const char* bad :
       {"", "2026", "2026-13-01", "2026-02-29", "2026-12-20T24:00Z", "2026-12-20T22:37",
        "2026-12-20 22:37Z", "2026-12-20T22:37:19.12Z", "2026-12-20T22:37:19.123Zx", "yesterday"}) {
    std::int64_t ms = 0;
    EXPECT_FALSE(monitor::ParseUtcMs(bad, &ms)) << bad;
  }
}

}
