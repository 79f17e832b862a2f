// The stale plot dimmed on the window's image: the markers and grid at half their brightness
// within the plot, the title band as it was.
#include <gtest/gtest.h>

#include "DrawnPlot.h"
#include "view/DimmedPlot.h"

namespace {

TEST(DimmedPlot, HalfTheBrightnessWithinThePlotOnly) {
  DrawnPlot drawn(0x002, {{200, 50}});
  DimPlot(drawn.dc, drawn.Mapping().Area());
  for (auto [x, y] : {std::pair{470, 324}, {469, 323}, {100, 200}, {300, 80}}) {
    const COLORREF c = drawn.Pixel(x, y);  // a marker and grid lines, white before
    EXPECT_NEAR(GetRValue(c), 127, 1) << x << ", " << y;
    EXPECT_EQ(GetGValue(c), GetRValue(c));
    EXPECT_EQ(GetBValue(c), GetRValue(c));
  }
  EXPECT_EQ(drawn.Pixel(50, 50), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(300, 15), kGrayPixel);
  EXPECT_EQ(drawn.Pixel(0, 0), kGrayPixel);
}

}  // namespace
