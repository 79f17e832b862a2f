// The mapping of axis values onto pixels and the grid positions that follow from it, in the
// 600 x 400 client area with a 16-pixel title band: I runs 0..255 over x 0..600, Q runs
// 0..255 over y 400 (bottom) .. 16 (top).
#include <gtest/gtest.h>

#include "display/CScope.h"

namespace {

struct MapCase {
  double value, lo, hi;
  int pixLo, pixHi;
  int expected;
};

class MapToPixelTest : public testing::TestWithParam<MapCase> {};

TEST_P(MapToPixelTest, MapsAndTruncatesTowardZero) {
  const MapCase& c = GetParam();
  EXPECT_EQ(CScope::MapToPixel(c.value, c.lo, c.hi, c.pixLo, c.pixHi), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, MapToPixelTest,
    testing::Values(MapCase{0, 0, 255, 0, 600, 0},                                         // I ends
                    MapCase{255, 0, 255, 0, 600, 600}, MapCase{128, 0, 255, 0, 600, 301},  // 301.18
                    MapCase{200, 0, 255, 0, 600, 470},                                     // 470.59
                    MapCase{0, 0, 255, 400, 16, 400},  // Q ends: larger Q lies higher
                    MapCase{255, 0, 255, 400, 16, 16},
                    MapCase{128, 0, 255, 400, 16, 207},  // 207.25
                    MapCase{50, 0, 255, 400, 16, 324},   // 324.71
                    MapCase{-1, 0, 255, 0, 600, -2},     // -2.35 goes toward zero, not -3
                    MapCase{1, 0, 255, 0, -600, -2}));

// The grid values Q = k * 255 / 6 for k = 0..5, as the drawing computes them.
TEST(GridPositions, SixLinesPerAxisAtTheExampleRowsAndColumns) {
  const int rows[] = {400, 336, 272, 208, 144, 80};
  const int columns[] = {0, 100, 200, 300, 400, 500};
  for (int k = 0; k < 6; ++k) {
    const double value = 0.0 + k * (255.0 - 0.0) / (5.0 + 1);
    EXPECT_EQ(CScope::MapToPixel(value, 0.0, 255.0, 400, 16), rows[k]) << "k = " << k;
    EXPECT_EQ(CScope::MapToPixel(value, 0.0, 255.0, 0, 600), columns[k]) << "k = " << k;
  }
}

}  // namespace
