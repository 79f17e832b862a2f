// The parse of the modem's progress text "%d of %d".
#include "dialogs/ProgressText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

struct ProgressCase {
  const char* text;
  std::int32_t done;  // expected, starting from 40 of 120
  std::int32_t total;
};

class ProgressTextTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTextTest, ParsesAsTheFormatDoes) {
  const ProgressCase& c = GetParam();
  std::int32_t done = 40;
  std::int32_t total = 120;
  ParseProgress(c.text, &done, &total);
  EXPECT_EQ(done, c.done) << '"' << c.text << '"';
  EXPECT_EQ(total, c.total) << '"' << c.text << '"';
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Texts, ProgressTextTest,
    testing::Values(ProgressCase{"0 of 120", 0, 120}, ProgressCase{"120 of 120", 120, 120},
                    ProgressCase{"0 of 0", 0, 0}, ProgressCase{"7 of 9\r\n", 7, 9},
                    ProgressCase{"  \t7of9 and more", 7, 9}, ProgressCase{"\n3\nof\n4", 3, 4},
                    ProgressCase{"+5 of -3", 5, -3}, ProgressCase{"5 of 6 of 7", 5, 6},
                    // Parsing stops at what does not fit; numbers not reached keep their value.
                    ProgressCase{"idle", 40, 120}, ProgressCase{"busy", 40, 120},
                    ProgressCase{"", 40, 120}, ProgressCase{"12", 12, 120},
                    ProgressCase{"12 of", 12, 120}, ProgressCase{"12 or 13", 12, 120},
                    ProgressCase{"12 of x", 12, 120}, ProgressCase{"- 5 of 6", 40, 120},
                    ProgressCase{"12 OF 13", 12, 120},
                    // Beyond the 32-bit range the numbers saturate instead of wrapping.
                    ProgressCase{"99999999999 of 1", kMax, 1},
                    ProgressCase{"-99999999999 of -2147483648", kMin, kMin}));

}  // namespace
