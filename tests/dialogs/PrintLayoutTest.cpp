// The printed page's geometry, from the page size and the font's text sizes.
#include "display/PrintLayout.h"

#include <gtest/gtest.h>

#include "display/CScope.h"

namespace {

// A 600-dpi page of 4800 x 6600 pixels; "Plot" is 100 pixels high, "x" 50 wide and 100 high.
constexpr SIZE kPlot{200, 100};
constexpr SIZE kX{50, 100};

// The figures depend on each other: 120 is 4800 / 40 and 150 is one and a half text heights. The
// plot runs from 120 + 12 = 132 to 4800 - 120 = 4680, and down to 6600 - 150 - 12 = 6438.
TEST(PrintLayoutTest, ExamplePage) {
  const PrintLayout layout = MakePrintLayout(4800, 6600, kPlot, kX);
  EXPECT_EQ(layout.margin, 120);
  EXPECT_EQ(layout.titleHeight, 150);
  EXPECT_EQ(layout.markerW, 12);
  EXPECT_EQ(layout.markerH, 12);
  EXPECT_EQ(layout.plotLeft, 132);
  EXPECT_EQ(layout.plotTop, 150);
  EXPECT_EQ(layout.plotRight, 4680);
  EXPECT_EQ(layout.plotBottom, 6438);
}

TEST(PrintLayoutTest, TruncationsTowardZero) {
  EXPECT_EQ(MakePrintLayout(4801, 6600, kPlot, kX).margin, 120);  // 120.025
  EXPECT_EQ(MakePrintLayout(4839, 6600, kPlot, kX).margin, 120);  // 120.975
  EXPECT_EQ(MakePrintLayout(4840, 6600, kPlot, kX).margin, 121);
  // Here the margin is 1000 / 40 = 25, and the marker width of 1 brings plotLeft to 26.
  const PrintLayout odd = MakePrintLayout(1000, 1000, SIZE{10, 15}, SIZE{7, 15});
  EXPECT_EQ(odd.titleHeight, 22);  // 22.5
  EXPECT_EQ(odd.markerW, 1);
  EXPECT_EQ(odd.markerH, 1);
  EXPECT_EQ(odd.plotLeft, 26);
  EXPECT_EQ(odd.plotBottom, 1000 - 22 - 1);
}

TEST(PrintLayoutTest, TitleIsCentredAQuarterOfItsHeightDown) {
  EXPECT_EQ(PrintTitlePosition(4800, SIZE{700, 100}).x, 2050);
  EXPECT_EQ(PrintTitlePosition(4800, SIZE{700, 100}).y, 25);
  // The odd sizes are cut down: 4801 / 2 to 2400, 701 / 2 to 350, and 103 / 4 to 25.
  EXPECT_EQ(PrintTitlePosition(4801, SIZE{701, 103}).x, 2400 - 350);
  EXPECT_EQ(PrintTitlePosition(4801, SIZE{701, 103}).y, 25);
}

struct SampleCase {
  double i, q;
  int x, y;
};

TEST(PrintLayoutTest, SamplesAndTheirMarkers) {
  const PrintLayout layout = MakePrintLayout(4800, 6600, kPlot, kX);
  const SampleCase cases[] = {
      {0, 0, 132, 6438}, {255, 255, 4680, 150}, {128, 128, 2414, 3281}, {200, 50, 3699, 5205}};
  for (const SampleCase& c : cases) {
    EXPECT_EQ(CScope::MapToPixel(c.i, 0, 255, layout.plotLeft, layout.plotRight), c.x) << c.i;
    // The bottom edge is passed first because y grows downwards while q grows upwards: q = 50
    // gives 6438 - 50 * 6288 / 255, about 5205.
    EXPECT_EQ(CScope::MapToPixel(c.q, 0, 255, layout.plotBottom, layout.plotTop), c.y) << c.q;
  }
  // Half of the marker's 12 pixels lies on each side of the point. The top is the larger y, 5205 +
  // 6 = 5211.
  const RECT marker = PrintMarker(layout, 3699, 5205);
  EXPECT_EQ(marker.left, 3693);
  EXPECT_EQ(marker.top, 5211);
  EXPECT_EQ(marker.right, 3705);
  EXPECT_EQ(marker.bottom, 5199);
}

}  // namespace
