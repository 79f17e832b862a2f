// The ideal points as crosses over the plot, on the window's image: for QPSK of model 0 the
// points (64, 64), (64, 192), (192, 64) and (192, 192) lie at x 150 and 451, y 303 and 110 of
// the 600 x 400 plot, and each cross reaches three pixels each way.
#include <gtest/gtest.h>

#include "DrawnPlot.h"
#include "analysis/FrameAnalysis.h"
#include "view/IdealPointsView.h"

namespace {

constexpr std::int32_t kQpskModel0 = 0x002;
constexpr COLORREF kCross = RGB(0, 200, 255);

TEST(IdealPointsView, CrossesOfThreePixelsEachWayOverTheMarkers) {
  DrawnPlot drawn(kQpskModel0, {{64, 64}, {10, 10}});
  const EvmReference* reference = FrameReference(kQpskModel0);
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(IdealCrossArm(drawn.Mapping()), 3);
  DrawIdealPoints(drawn.dc, drawn.Mapping(), *reference);
  for (int x : {150, 451}) {
    for (int y : {303, 110}) {
      for (int d = -3; d <= 3; ++d) {
        EXPECT_EQ(drawn.Pixel(x + d, y), kCross) << x + d << ", " << y;
        EXPECT_EQ(drawn.Pixel(x, y + d), kCross) << x << ", " << y + d;
      }
      EXPECT_NE(drawn.Pixel(x - 4, y), kCross);
      EXPECT_NE(drawn.Pixel(x + 4, y), kCross);
      EXPECT_NE(drawn.Pixel(x, y - 4), kCross);
      EXPECT_NE(drawn.Pixel(x, y + 4), kCross);
      EXPECT_EQ(drawn.Pixel(x + 1, y + 1), kBlackPixel);  // a cross, not a square
    }
  }
  // The marker of the sample on (64, 64) covers x 149..150, y 302..303: the cross is over it,
  // and its corner off the cross stays white.
  EXPECT_EQ(drawn.Pixel(149, 303), kCross);
  EXPECT_EQ(drawn.Pixel(149, 302), kWhitePixel);
  // The other marker is left alone.
  EXPECT_EQ(drawn.Pixel(23, 384), kWhitePixel);
}

// 8PSK of model 0 has its eight points on a circle, the big and small levels mirrored: eight
// crosses, symmetric about the centre column and row of the axes.
TEST(IdealPointsView, EveryPointOfTheConstellationGetsACross) {
  constexpr std::int32_t k8PskModel0 = 0x004;
  DrawnPlot drawn(k8PskModel0, {{128, 128}});
  const EvmReference* reference = FrameReference(k8PskModel0);
  ASSERT_NE(reference, nullptr);
  DrawIdealPoints(drawn.dc, drawn.Mapping(), *reference);
  const PlotMapping m = drawn.Mapping();
  int crosses = 0;
  for (const IdealPoint& p : IdealPoints(*reference)) {
    crosses += drawn.Pixel(m.X(p.i), m.Y(p.q)) == kCross;
  }
  EXPECT_EQ(crosses, 8);
  EXPECT_EQ(IdealPoints(*reference).size(), 8u);
}

// Crosses are cut at the plot's edges: with the Q axis ending at 193, the upper crosses' centre
// row is 17, one below the plot's top edge, and their arms stop there instead of reaching into
// the title band.
TEST(IdealPointsView, NothingOutsideThePlot) {
  DrawnPlot drawn(kQpskModel0, {{128, 128}});
  PlotMapping m = drawn.Mapping();
  m.yMax = 193.0;
  ASSERT_EQ(m.Y(192), 17);
  DrawIdealPoints(drawn.dc, m, *FrameReference(kQpskModel0));
  EXPECT_EQ(drawn.Pixel(451, 16), kCross);
  EXPECT_EQ(drawn.Pixel(451, 15), kGrayPixel);
  EXPECT_EQ(drawn.Pixel(451, 14), kGrayPixel);
}

}  // namespace
