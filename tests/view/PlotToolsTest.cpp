// The pieces of the analyser's tools: the colour bar of the persistence map, the axis labels at
// the ideal levels, the marks of the picked and the peak sample, the sample nearest a click,
// and the readout of one sample. In the 600 x 400 plot of the display tests the sample (64, 64)
// lies at (150, 303) and (192, 192) at (451, 110).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DrawnPlot.h"
#include "analysis/FrameAnalysis.h"
#include "view/AxisLabels.h"
#include "view/DensityLegend.h"
#include "view/DensityView.h"
#include "view/PlotMarks.h"
#include "view/SampleReadout.h"

namespace {

constexpr std::int32_t kQpskModel0 = 0x002;
constexpr std::int32_t kBpskModel1 = 0x101;
constexpr std::int32_t kNoneModel0 = 0x000;

COLORREF Colour(std::uint32_t rgb) {
  return RGB(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
             static_cast<int>(rgb & 0xFF));
}

int CountIn(HDC dc, const RECT& r, COLORREF colour) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) == colour;
  }
  return n;
}

TEST(DensityLegend, CountsAtTheEndsAndThePowersOfTenBetween) {
  EXPECT_EQ(LegendCounts(0), std::vector<int>{});
  EXPECT_EQ(LegendCounts(1), std::vector<int>{1});
  EXPECT_EQ(LegendCounts(6), (std::vector<int>{1, 6}));
  EXPECT_EQ(LegendCounts(10), (std::vector<int>{1, 10}));
  EXPECT_EQ(LegendCounts(250), (std::vector<int>{1, 10, 100, 250}));
  EXPECT_EQ(LegendCounts(32768), (std::vector<int>{1, 10, 100, 1000, 10000, 32768}));
  // 1 at the bottom, the most at the top, the rest where the map's colour puts them.
  EXPECT_EQ(LegendRow(1, 255, 100, 300), 300);
  EXPECT_EQ(LegendRow(255, 255, 100, 300), 100);
  const double level = (std::log1p(15.0) - std::log1p(1.0)) / (std::log1p(255.0) - std::log1p(1.0));
  EXPECT_EQ(LegendRow(15, 255, 100, 300), 300 - static_cast<int>(std::lround(level * 200)));
}

// A bar of 250 counts in a column 70 x 300: black first, the title, the ramp's colour of the
// fullest cell at the top row and of a single hit at the bottom, the counts' ink beside it.
TEST(DensityLegend, TheBarRunsTheMapsColoursWithItsCounts) {
  HDC dc = CreateImageDC(200, 320);
  const RECT area{100, 10, 100 + 70, 310};
  ASSERT_GE(DensityLegendWidth(dc), 40);
  DrawDensityLegend(dc, area, 250);
  const int top = 10 + 16 + 8, bottom = 310 - 1 - 8;
  const int barX = 100 + 4 + 3;
  EXPECT_EQ(GetPixel(dc, barX, top), Colour(kInfernoRamp[255]));
  EXPECT_EQ(GetPixel(dc, barX, bottom), Colour(DensityColour(1, 250)));
  EXPECT_EQ(GetPixel(dc, barX, LegendRow(10, 250, top, bottom)), Colour(DensityColour(10, 250)));
  EXPECT_EQ(GetPixel(dc, 99, 100), RGB(0, 0, 0));  // nothing outside the area
  EXPECT_EQ(GetPixel(dc, 170, 100), RGB(0, 0, 0));
  const COLORREF gray = RGB(160, 160, 160);
  EXPECT_GT(CountIn(dc, RECT{100, 10, 170, 26}, gray), 10);  // "hits"
  for (int count : {1, 10, 100, 250}) {
    const int y = LegendRow(count, 250, top, bottom);
    EXPECT_EQ(GetPixel(dc, 100 + 4 + 8, y), gray) << count;  // the tick
    EXPECT_GT(CountIn(dc, RECT{100 + 4 + 8 + 3, y - 8, 170, y + 8}, gray), 5) << count;
  }
  DeleteDC(dc);
}

TEST(AxisLabels, LevelsOfTheIdealPointsOnEachAxis) {
  EXPECT_EQ(AxisLevels(FrameReference(kQpskModel0), false, 0, 255), (std::vector<double>{64, 192}));
  EXPECT_EQ(AxisLevels(FrameReference(kQpskModel0), true, 0, 255), (std::vector<double>{64, 192}));
  // Family 1's BPSK lies on the I axis: Q has the centre only.
  EXPECT_EQ(AxisLevels(FrameReference(kBpskModel1), false, 0, 255), (std::vector<double>{56, 200}));
  EXPECT_EQ(AxisLevels(FrameReference(kBpskModel1), true, 0, 255), (std::vector<double>{128}));
  EXPECT_EQ(AxisLevels(FrameReference(0x005), false, 0, 255),
            (std::vector<double>{32, 96, 160, 224}));
  // Zoomed in: the levels outside the range are left out; without a constellation the range's
  // ends and centre.
  EXPECT_EQ(AxisLevels(FrameReference(0x005), false, 80, 180), (std::vector<double>{96, 160}));
  EXPECT_EQ(AxisLevels(nullptr, false, 0, 255), (std::vector<double>{0, 127.5, 255}));
  EXPECT_EQ(AxisLevelText(64.0), "64");
  EXPECT_EQ(AxisLevelText(64.04), "64");
  EXPECT_EQ(AxisLevelText(127.5), "127.5");
  EXPECT_EQ(AxisLevelText(180.26), "180.3");
}

// The plot drawn with room for the labels: ticks and labels under it at I = 64 and 192, left of
// it at Q = 64 and 192, and the names of the axes.
TEST(AxisLabels, TicksAndLabelsAtTheLevelsInTheMargins) {
  PlotWindow plot(600, 400);
  HDC probe = CreateImageDC(1, 1);
  const AxisMargins margins = AxisLabelMargins(probe);
  DeleteDC(probe);
  plot.scope->plotLayout = [&](int width, int height, int title) {
    return RECT{margins.left, title, width, height - margins.bottom};
  };
  plot.scope->iSamples.Add(10);
  plot.scope->qSamples.Add(10);
  plot.scope->formatCode = kQpskModel0;
  plot.scope->Draw(plot.window);
  HDC dc = GetDC(plot.window);
  const PlotMapping mapping = PlotMapping::Of(*plot.scope);
  DrawAxisLabels(dc, mapping, FrameReference(kQpskModel0));
  ReleaseDC(plot.window, dc);
  const COLORREF gray = RGB(160, 160, 160);
  const RECT area = mapping.Area();
  auto ink = [&](const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) n += plot.Pixel(x, y) == gray;
    }
    return n;
  };
  for (double level : {64.0, 192.0}) {
    const int x = mapping.X(level), y = mapping.Y(level);
    EXPECT_EQ(plot.Pixel(x, area.bottom + 1), gray) << level;  // I's tick
    EXPECT_EQ(plot.Pixel(area.left - 2, y), gray) << level;    // Q's tick
    EXPECT_GT(ink(RECT{x - 12, area.bottom + 3, x + 12, area.bottom + 19}), 10) << level;
    EXPECT_GT(ink(RECT{0, y - 8, area.left - 3, y + 8}), 10) << level;
  }
  EXPECT_EQ(ink(RECT{mapping.X(128) - 6, area.bottom + 3, mapping.X(128) + 6, area.bottom + 19}),
            0);
  EXPECT_GT(ink(RECT{area.right - 12, area.bottom + 3, area.right, area.bottom + 19}), 3);  // "I"
  EXPECT_GT(ink(RECT{0, area.top, area.left, area.top + 16}), 3);                           // "Q"
}

struct NearestCase {
  const char* name;
  int x, y, reach;
  int index;
};

class NearestSamples : public ::testing::TestWithParam<NearestCase> {};

// Samples (64, 64) at (150, 303), (69, 64) at (162, 303) and (64, 64) again.
TEST_P(NearestSamples, PickTheMarkerUnderThePointer) {
  const NearestCase& c = GetParam();
  DrawnPlot drawn(kQpskModel0, {{10, 10}});
  const double i[] = {64, 69, 64}, q[] = {64, 64, 64};
  EXPECT_EQ(NearestSample(drawn.Mapping(), i, q, 3, c.x, c.y, c.reach), c.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, NearestSamples,
                         ::testing::Values(NearestCase{"OnTheFirstOfTwoAlike", 150, 303, 6, 0},
                                           NearestCase{"NearerTheSecond", 157, 303, 6, 1},
                                           NearestCase{"JustWithinReach", 156, 303, 6, 0},
                                           NearestCase{"JustBeyondReach", 150, 310, 6, -1},
                                           NearestCase{"OnTheReach", 150, 309, 6, 0},
                                           NearestCase{"OutsideThePlot", 150, 5, 400, -1},
                                           NearestCase{"FarFromAll", 400, 100, 6, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlotMarks, TheSightAroundThePickedSampleLeavesItsMarkerClear) {
  DrawnPlot drawn(kQpskModel0, {{64, 64}});
  const PlotMapping plot = drawn.Mapping();
  ASSERT_EQ(plot.markerWidth, 2);
  DrawPickedMark(drawn.dc, plot, 64, 64);
  // Gap 4, arms of 10 beyond it: pixels 4..13 from the centre each way.
  for (int d = 4; d <= 13; ++d) {
    EXPECT_EQ(drawn.Pixel(150 - d, 303), kPickedMarkColour) << d;
    EXPECT_EQ(drawn.Pixel(150 + d, 303), kPickedMarkColour) << d;
    EXPECT_EQ(drawn.Pixel(150, 303 - d), kPickedMarkColour) << d;
    EXPECT_EQ(drawn.Pixel(150, 303 + d), kPickedMarkColour) << d;
  }
  EXPECT_EQ(drawn.Pixel(150 - 3, 303), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(150 - 14, 303), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(150 + 3, 303), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(150 + 2, 303 + 2), kBlackPixel);  // a sight, not a box
}

TEST(PlotMarks, ADiamondAroundThePeakSampleWithinThePlot) {
  DrawnPlot drawn(kQpskModel0, {{64, 64}});
  const PlotMapping plot = drawn.Mapping();
  DrawPeakMark(drawn.dc, plot, 64, 64);
  // Half-diagonal 6: the corners and a point of each edge.
  for (auto [x, y] :
       {std::pair{150, 297}, {156, 303}, {150, 309}, {144, 303}, {153, 300}, {147, 306}}) {
    EXPECT_EQ(drawn.Pixel(x, y), kPeakMarkColour) << x << ", " << y;
  }
  EXPECT_EQ(drawn.Pixel(150, 296), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(152, 303), kBlackPixel);  // hollow
  // At the plot's top edge the diamond stops at the plot: the band stays gray.
  DrawnPlot edge(kQpskModel0, {{64, 64}});
  DrawPeakMark(edge.dc, edge.Mapping(), 128, 255);
  for (int x = 290; x < 312; ++x) {
    for (int y = 0; y < 16; ++y) ASSERT_EQ(edge.Pixel(x, y), kGrayPixel) << x << ", " << y;
  }
}

// QPSK of model 0: P = 8192, so 10 units of error are 100 * 10 / 90.51 = 11.05 %.
TEST(SampleReadout, TheIdealPointAndTheErrorVectorOfOneSample) {
  const double i[] = {74, 64, 128, 200}, q[] = {64, 54, 128, 128};
  const SampleReadout right = ReadSample(kQpskModel0, i, q, 4, 0);
  EXPECT_EQ(right.index, 0);
  EXPECT_EQ(right.i, 74);
  EXPECT_EQ(right.q, 64);
  ASSERT_TRUE(right.decided);
  EXPECT_EQ(right.ideal.i, 64);
  EXPECT_EQ(right.ideal.q, 64);
  EXPECT_NEAR(right.errorPct, 11.0485, 1e-3);
  EXPECT_NEAR(right.errorDeg, 0.0, 1e-9);
  // Seen from the centre the sample lies at -130.156 degrees, its point at -135; (64, 54) at
  // -130.855: both counter-clockwise of it.
  EXPECT_NEAR(right.phaseErrorDeg, 4.8440, 1e-3);
  const SampleReadout below = ReadSample(kQpskModel0, i, q, 4, 1);
  EXPECT_NEAR(below.errorDeg, -90.0, 1e-9);
  EXPECT_NEAR(below.phaseErrorDeg, 4.1446, 1e-3);
  const double j[] = {54}, r[] = {64};  // (54, 64) at -139.145: clockwise of its point
  EXPECT_NEAR(ReadSample(kQpskModel0, j, r, 1, 0).phaseErrorDeg, -4.1446, 1e-3);
  EXPECT_EQ(ReadSample(kQpskModel0, i, q, 4, 4).index, -1);
  EXPECT_EQ(ReadSample(kQpskModel0, i, q, 4, -1).index, -1);
  // Without a constellation: the sample's own values only.
  const SampleReadout none = ReadSample(kNoneModel0, i, q, 4, 3);
  EXPECT_EQ(none.index, 3);
  EXPECT_EQ(none.i, 200);
  EXPECT_FALSE(none.decided);
}

}  // namespace
