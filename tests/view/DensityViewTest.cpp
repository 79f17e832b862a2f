// The density map's colours, its cached image and its drawing on the window's image: in the
// 600 x 400 plot the cell of (100, 100) lies around (235, 249), where the sample's marker
// would be, two or three pixels each way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawnPlot.h"
#include "view/DensityView.h"

namespace {

COLORREF Pixel(std::uint32_t rgb) {
  return RGB(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
             static_cast<int>(rgb & 0xFF));
}

TEST(DensityRamp, RunsFromNearBlackToPaleYellow) {
  EXPECT_EQ(kInfernoRamp[0], 0x000004u);
  EXPECT_EQ(kInfernoRamp[128], 0xBC3754u);
  EXPECT_EQ(kInfernoRamp[255], 0xFCFFA4u);
  // Each step is small: no entry stands out of its neighbours.
  for (int k = 1; k < 256; ++k) {
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((kInfernoRamp[k - 1] >> shift) & 0xFF);
      const int b = static_cast<int>((kInfernoRamp[k] >> shift) & 0xFF);
      EXPECT_LE(std::abs(a - b), 5) << k;
    }
  }
}

struct ColourCase {
  int count, maxCount;
  std::uint32_t colour;
};

class DensityColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(DensityColours, FollowTheLogarithmOfTheCount) {
  const ColourCase& c = GetParam();
  EXPECT_EQ(DensityColour(c.count, c.maxCount), c.colour) << c.count << " of " << c.maxCount;
}

// log(1 + 1) / log(1 + 255) = 1/8, log(1 + 3) / log(256) = 1/4, log(1 + 7) / log(256) = 3/8:
// entries 32, 64 and 96.
INSTANTIATE_TEST_SUITE_P(Cases, DensityColours,
                         ::testing::Values(ColourCase{0, 10, 0x000000}, ColourCase{0, 0, 0x000000},
                                           ColourCase{10, 10, 0xFCFFA4}, ColourCase{1, 1, 0xFCFFA4},
                                           ColourCase{1, 255, kInfernoRamp[32]},
                                           ColourCase{3, 255, kInfernoRamp[64]},
                                           ColourCase{7, 255, kInfernoRamp[96]}));

void AddFrame(DensityMap& map, const std::vector<std::pair<double, double>>& samples) {
  std::vector<double> i, q;
  for (const auto& [si, sq] : samples) {
    i.push_back(si);
    q.push_back(sq);
  }
  map.AddFrame(i.data(), q.data(), static_cast<int>(i.size()));
}

TEST(DensityImage, ColouredAgainOnlyWhenTheMapHasChanged) {
  DensityMap map;
  DensityImage image;
  EXPECT_TRUE(image.Update(map));  // the first time, even for an empty map
  EXPECT_FALSE(image.Update(map));
  AddFrame(map, {{100, 100}, {100, 100}, {100, 100}, {50, 60}});
  EXPECT_TRUE(image.Update(map));
  EXPECT_FALSE(image.Update(map));
  EXPECT_EQ(image.Cell(100, 100), 0xFCFFA4u);
  EXPECT_EQ(image.Cell(50, 60), DensityColour(1, 3));
  EXPECT_EQ(image.Cell(60, 50), 0u);
  EXPECT_EQ(image.Cell(0, 0), 0u);
  map.Clear();
  EXPECT_TRUE(image.Update(map));
  EXPECT_EQ(image.Cell(100, 100), 0u);
}

TEST(DensityImage, OredIntoThePlotCellByCell) {
  DrawnPlot drawn(0x002, {{200, 200}});
  DensityMap map;
  // Cells (100, 100), (127, 100) by the grid column at x = 300, and (100, 254) and
  // (100, 255) at the top.
  AddFrame(map, {{100, 100}, {100, 100}, {127, 100}, {100, 254}, {100, 255}});
  DensityImage image;
  image.Update(map);
  image.Draw(drawn.dc, drawn.Mapping());
  const COLORREF full = Pixel(0xFCFFA4);
  const COLORREF single = Pixel(DensityColour(1, 2));
  for (int x : {234, 235}) {
    for (int y : {248, 249}) EXPECT_EQ(drawn.Pixel(x, y), full) << x << ", " << y;
  }
  EXPECT_EQ(drawn.Pixel(232, 249), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(238, 249), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(235, 246), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(235, 251), kBlackPixel);
  // (127, 100) lies left of the grid's white column at 300, which stays white.
  EXPECT_EQ(drawn.Pixel(298, 249), single);
  EXPECT_EQ(drawn.Pixel(300, 249), kWhitePixel);
  // (100, 254) under the plot's top frame line (white at y = 16); (100, 255) reaches up into
  // the title band, where it is cut.
  EXPECT_EQ(drawn.Pixel(235, 17), single);
  EXPECT_EQ(drawn.Pixel(235, 16), kWhitePixel);
  EXPECT_EQ(drawn.Pixel(235, 15), kGrayPixel);
  // The frame's own marker (200, 200) at (470, 98) is still white.
  EXPECT_EQ(drawn.Pixel(470, 98), kWhitePixel);
}

}  // namespace

namespace {

// Zoomed in to I and Q of 90 to 110 on the 600 x 400 plot: the cell of (100, 100) spans 30 x
// 19 pixels round the plot's centre, and the image stretches only over the cells in range.
TEST(DensityImage, ZoomedInOnlyTheCellsInRangeAreStretched) {
  PlotWindow plot(600, 400);
  CScope& scope = *plot.scope;
  scope.xMin = 90;
  scope.xMax = 110;
  scope.yMin = 90;
  scope.yMax = 110;
  scope.iSamples.Add(10);
  scope.qSamples.Add(10);
  scope.Draw(plot.window);
  DensityMap map;
  AddFrame(map, {{100, 100}, {95, 105}});
  DensityImage image;
  image.Update(map);
  HDC dc = GetDC(plot.window);
  const PlotMapping mapping = PlotMapping::Of(scope);
  image.Draw(dc, mapping);
  ReleaseDC(plot.window, dc);
  const COLORREF full = Pixel(0xFCFFA4);
  // Cell 100 runs from x of 99.5 to 100.5: 285 to 315; y of 100.5 to 99.5: 198 to 217.
  EXPECT_EQ(mapping.X(99.5), 285);
  EXPECT_EQ(mapping.X(100.5), 315);
  // (Grid lines lie at every 3.33 units: x 100, 200, 300, ...; y 80, 144, 208, ...)
  for (int x : {286, 295, 314}) {
    for (int y : {199, 207, 216}) EXPECT_EQ(plot.Pixel(x, y), full) << x << ", " << y;
  }
  EXPECT_EQ(plot.Pixel(280, 207), kBlackPixel);
  EXPECT_EQ(plot.Pixel(320, 207), kBlackPixel);
  // (95, 105): I 94.5..95.5 at x 135..165, Q 105.5..104.5 at y 101..121.
  EXPECT_EQ(plot.Pixel(150, 110), full);
  EXPECT_EQ(plot.Pixel(230, 110), kBlackPixel);
}

}  // namespace
