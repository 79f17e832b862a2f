// Where the plot, the panel and the strip lie (tables), and the scope drawn through the layout.
#include <gtest/gtest.h>

#include <string>

#include "DrawnPlot.h"
#include "view/ViewLayout.h"

namespace {

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

LayoutRequest Request(int width, int height, int titleHeight, int panelWidth = 0,
                      bool trend = false, bool square = false) {
  return {.clientWidth = width,
          .clientHeight = height,
          .titleHeight = titleHeight,
          .panelWidth = panelWidth,
          .trend = trend,
          .square = square};
}

std::string Text(const RECT& r) {
  return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + "}";
}

struct SquareCase {
  const char* name;
  RECT area;
  double iSpan, qSpan;
  RECT plot;
};

class SquarePlots : public ::testing::TestWithParam<SquareCase> {};

TEST_P(SquarePlots, SameScaleOnBothAxesCentred) {
  const SquareCase& c = GetParam();
  const RECT plot = SquarePlot(c.area, c.iSpan, c.qSpan);
  EXPECT_TRUE(Same(plot, c.plot)) << Text(plot) << " instead of " << Text(c.plot);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SquarePlots,
    ::testing::Values(SquareCase{"WideArea", {0, 16, 600, 400}, 255, 255, {108, 16, 492, 400}},
                      SquareCase{"TallArea", {0, 16, 300, 400}, 255, 255, {0, 58, 300, 358}},
                      SquareCase{
                          "OddSpareToTheRight", {0, 0, 101, 100}, 255, 255, {0, 0, 100, 100}},
                      SquareCase{"OnePixelWide", {10, 20, 11, 30}, 255, 255, {10, 24, 11, 25}},
                      SquareCase{"HalfTheQRange", {0, 16, 600, 400}, 255, 127.5, {0, 58, 600, 358}},
                      SquareCase{"EmptyAreaStays", {0, 16, 0, 400}, 255, 255, {0, 16, 0, 400}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LayoutCase {
  const char* name;
  int width, height, panelWidth;
  bool trend, square;
  RECT plot, panel, strip;
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, ShareTheClientArea) {
  const LayoutCase& c = GetParam();
  const ViewLayout layout =
      LayOutView(Request(c.width, c.height, 16, c.panelWidth, c.trend, c.square));
  EXPECT_TRUE(Same(layout.plot, c.plot)) << "plot " << Text(layout.plot);
  EXPECT_TRUE(Same(layout.panel, c.panel)) << "panel " << Text(layout.panel);
  EXPECT_TRUE(Same(layout.trend, c.strip)) << "strip " << Text(layout.trend);
}

// 600 x 400, a band of 16, the caption's line from 384; the strip 80 high (a fifth).
INSTANTIATE_TEST_SUITE_P(
    Cases, Layouts,
    ::testing::Values(
        LayoutCase{"NothingOn", 600, 400, 0, false, false, {0, 16, 600, 400}, {}, {}},
        LayoutCase{
            "Panel", 600, 400, 220, false, false, {0, 16, 380, 400}, {380, 16, 600, 384}, {}},
        LayoutCase{"Trend", 600, 400, 0, true, false, {0, 16, 600, 304}, {}, {0, 304, 600, 384}},
        LayoutCase{"PanelAndTrend",
                   600,
                   400,
                   220,
                   true,
                   false,
                   {0, 16, 380, 304},
                   {380, 16, 600, 384},
                   {0, 304, 380, 384}},
        LayoutCase{"Square", 600, 400, 0, false, true, {108, 16, 492, 400}, {}, {}},
        LayoutCase{"Everything",
                   600,
                   400,
                   220,
                   true,
                   true,
                   {46, 16, 334, 304},
                   {380, 16, 600, 384},
                   {0, 304, 380, 384}},
        // A small window: the strip at least four lines high, the panel at most the width.
        LayoutCase{"SmallWindow",
                   200,
                   150,
                   220,
                   true,
                   false,
                   {0, 16, 0, 70},
                   {0, 16, 200, 134},
                   {0, 70, 0, 134}}),
    [](const auto& info) { return std::string(info.param.name); });

// The colour bar takes a column at the right of what the panel leaves, down to the strip or
// the caption's line; the axis labels a column at the left and a row above the strip or the
// caption's line.
TEST(LayoutsWithTheTools, TheColourBarAndTheAxisLabelsTakeTheirRoom) {
  LayoutRequest request = Request(600, 400, 16, 220, false, false);
  request.legendWidth = 50;
  ViewLayout layout = LayOutView(request);
  EXPECT_TRUE(Same(layout.plot, RECT{0, 16, 330, 400})) << Text(layout.plot);
  EXPECT_TRUE(Same(layout.legend, RECT{330, 16, 380, 384})) << Text(layout.legend);
  EXPECT_TRUE(Same(layout.panel, RECT{380, 16, 600, 384})) << Text(layout.panel);

  request.trend = true;
  request.axisLeft = 40;
  request.axisBottom = 20;
  layout = LayOutView(request);
  EXPECT_TRUE(Same(layout.plot, RECT{40, 16, 330, 284})) << Text(layout.plot);
  EXPECT_TRUE(Same(layout.legend, RECT{330, 16, 380, 304})) << Text(layout.legend);
  EXPECT_TRUE(Same(layout.trend, RECT{0, 304, 380, 384})) << Text(layout.trend);

  request = Request(600, 400, 16);
  request.axisLeft = 40;
  request.axisBottom = 20;
  request.square = true;
  layout = LayOutView(request);
  // The square in what the labels leave: 348 high, centred across x 40..600.
  EXPECT_TRUE(Same(layout.plot, RECT{146, 16, 494, 364})) << Text(layout.plot);
  EXPECT_TRUE(Same(layout.legend, RECT{0, 0, 0, 0}));
  // With the colour bar too: the square centred in x 40..550, the bar just right of it.
  request.legendWidth = 50;
  layout = LayOutView(request);
  EXPECT_TRUE(Same(layout.plot, RECT{121, 16, 469, 364})) << Text(layout.plot);
  EXPECT_TRUE(Same(layout.legend, RECT{470, 16, 520, 384})) << Text(layout.legend);
}

// Through the scope's layout hook: with nothing on, the picture is the plain one pixel for
// pixel; with square aspect the plot's frame and geometry follow the rectangle.
TEST(ViewLayoutInTheScope, NothingOnDrawsThePlainPicture) {
  DrawnPlot plain(0x005, {{0, 0}, {255, 255}, {128, 128}, {200, 50}});
  plain.Done();
  PlotWindow laidOut(600, 400);
  laidOut.scope->plotLayout = [](int width, int height, int titleHeight) {
    return LayOutView(Request(width, height, titleHeight)).plot;
  };
  for (auto [i, q] : {std::pair{0.0, 0.0}, {255.0, 255.0}, {128.0, 128.0}, {200.0, 50.0}}) {
    laidOut.scope->iSamples.Add(i);
    laidOut.scope->qSamples.Add(q);
  }
  laidOut.scope->formatCode = 0x005;
  laidOut.scope->Draw(laidOut.window);
  int differing = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 600; ++x) differing += plain.plot.Pixel(x, y) != laidOut.Pixel(x, y);
  }
  EXPECT_EQ(differing, 0);
}

TEST(ViewLayoutInTheScope, SquareAspectFramesTheCentredSquare) {
  PlotWindow plot(600, 400);
  int askedTitle = -1;
  plot.scope->plotLayout = [&](int width, int height, int titleHeight) {
    askedTitle = titleHeight;
    return LayOutView(Request(width, height, titleHeight, 0, false, true)).plot;
  };
  plot.scope->iSamples.Add(255);
  plot.scope->qSamples.Add(0);
  plot.scope->Draw(plot.window);
  EXPECT_EQ(askedTitle, 16);
  const CScope& s = *plot.scope;
  EXPECT_EQ(s.xAxisX1, 108);
  EXPECT_EQ(s.xAxisX2, 492);
  EXPECT_EQ(s.yAxisY1, 16);
  EXPECT_EQ(s.yAxisY2, 400);
  // The frame's left line at x 108 and the right one at 492; black outside the square.
  EXPECT_EQ(plot.Pixel(108, 200), kWhitePixel);
  EXPECT_EQ(plot.Pixel(492, 200), kWhitePixel);
  EXPECT_EQ(plot.Pixel(107, 200), kBlackPixel);
  EXPECT_EQ(plot.Pixel(493, 200), kBlackPixel);
  EXPECT_EQ(plot.Pixel(50, 336), kBlackPixel);  // no grid row outside the square
  EXPECT_EQ(plot.Pixel(200, 336), kWhitePixel);
  // The sample (255, 0) at the square's bottom right corner.
  EXPECT_EQ(plot.Pixel(491, 399), kWhitePixel);
  EXPECT_EQ(plot.Pixel(599, 0), kGrayPixel);  // the band still spans the client area
}

}  // namespace
