// The scope's plot laid out in a rectangle of the window's choosing: the geometry, the frame,
// the grid and the markers follow the rectangle; the background, the band and the caption
// keep the whole client area.
#include <gtest/gtest.h>

#include "PlotWindow.h"

namespace {

TEST(PlotLayoutHook, GeometryFrameAndGridFollowTheRectangle) {
  PlotWindow plot(600, 400);
  CScope& scope = *plot.scope;
  scope.plotLayout = [](int width, int height, int titleHeight) {
    EXPECT_EQ(width, 600);
    EXPECT_EQ(height, 400);
    EXPECT_EQ(titleHeight, 16);
    return RECT{100, 40, 355, 295};
  };
  scope.iSamples.Add(0);
  scope.qSamples.Add(0);
  scope.iSamples.Add(255);
  scope.qSamples.Add(255);
  scope.SetCaption("caption");
  scope.Draw(plot.window);
  EXPECT_EQ(scope.xAxisX1, 100);
  EXPECT_EQ(scope.xAxisX2, 355);
  EXPECT_EQ(scope.xAxisY1, 295);
  EXPECT_EQ(scope.xAxisY2, 295);
  EXPECT_EQ(scope.yAxisX1, 100);
  EXPECT_EQ(scope.yAxisX2, 100);
  EXPECT_EQ(scope.yAxisY1, 40);
  EXPECT_EQ(scope.yAxisY2, 295);
  // The four frame lines, the bottom and right ones now inside the client area.
  EXPECT_EQ(plot.Pixel(100, 200), kWhitePixel);
  EXPECT_EQ(plot.Pixel(354, 40), kWhitePixel);
  EXPECT_EQ(plot.Pixel(200, 295), kWhitePixel);
  EXPECT_EQ(plot.Pixel(355, 200), kWhitePixel);
  // Grid rows at Q = 42.5 (y 252) and columns at I = 42.5 (x 142), inside the rectangle only.
  EXPECT_EQ(plot.Pixel(200, 252), kWhitePixel);
  EXPECT_EQ(plot.Pixel(142, 100), kWhitePixel);
  EXPECT_EQ(plot.Pixel(50, 252), kBlackPixel);
  EXPECT_EQ(plot.Pixel(400, 252), kBlackPixel);
  EXPECT_EQ(plot.Pixel(142, 350), kBlackPixel);
  // The markers of (0, 0) and (255, 255) at the rectangle's corners.
  EXPECT_EQ(plot.Pixel(99, 294), kWhitePixel);
  EXPECT_EQ(plot.Pixel(354, 39), kWhitePixel);
  // The band and the caption over the whole width, as before.
  EXPECT_EQ(plot.Pixel(0, 0), kGrayPixel);
  EXPECT_EQ(plot.Pixel(599, 15), kGrayPixel);
  int green = 0;
  for (int y = 384; y < 400; ++y) {
    for (int x = 0; x < 600; ++x) green += plot.Pixel(x, y) == kGreenPixel;
  }
  EXPECT_GT(green, 20);
}

}  // namespace
