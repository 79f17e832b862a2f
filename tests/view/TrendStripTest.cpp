// The trend strip: its scale, where a figure lies, where its lines break, and the strip drawn
// into an image context.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "view/TrendStrip.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct ScaleCase {
  const char* name;
  double limitDb;
  std::vector<TrendPoint> points;
  double highDb;
};

class TrendScales : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(TrendScales, ReachTheNextTenAboveEveryFigureAndTheLimit) {
  const ScaleCase& c = GetParam();
  TrendBuffer trend;
  for (const TrendPoint& p : c.points) trend.Add(p.timeS, p.evmDb, p.merDb);
  const TrendScale scale = TrendScaleOf(trend, c.limitDb);
  EXPECT_EQ(scale.lowDb, 0.0);
  EXPECT_EQ(scale.highDb, c.highDb);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrendScales,
    ::testing::Values(ScaleCase{"EmptyTakesTheLimit", 20.0, {}, 20.0},
                      ScaleCase{"FiguresAboveTheLimit", 20.0, {{1, 23.5, 24.1}}, 30.0},
                      ScaleCase{"ExactlyOnATen", 15.0, {{1, 30.0, 12.0}}, 30.0},
                      ScaleCase{"InfiniteMerIsLeftOut", 20.0, {{1, 22.0, kInf}}, 30.0},
                      ScaleCase{"AtLeastTen", 0.0, {{1, 3.0, 4.0}}, 10.0},
                      ScaleCase{"NegativeFiguresStillFromZero", 0.0, {{1, -3.0, -1.0}}, 10.0},
                      ScaleCase{"LimitAboveTheFigures", 42.0, {{1, 23.0, 25.0}}, 50.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct PixelCase {
  double timeS, db;
  LONG x, y;
};

class TrendPixels : public ::testing::TestWithParam<PixelCase> {};

// A graph of x 0..600 and y 0..100 (the rectangle's right and bottom edges excluded), 10
// minutes up to t = 1000 s, 0 to 30 dB.
TEST_P(TrendPixels, TimeAcrossAndFiguresUp) {
  const PixelCase& c = GetParam();
  const POINT p =
      TrendPixel(RECT{0, 0, 601, 101}, TrendScale{0.0, 30.0}, 600.0, 1000.0, c.timeS, c.db);
  EXPECT_EQ(p.x, c.x) << c.timeS;
  EXPECT_EQ(p.y, c.y) << c.db;
}

INSTANTIATE_TEST_SUITE_P(Cases, TrendPixels,
                         ::testing::Values(PixelCase{400, 0, 0, 100}, PixelCase{1000, 30, 600, 0},
                                           PixelCase{700, 15, 300, 50}, PixelCase{850, 21, 450, 30},
                                           PixelCase{1000, 45, 600, 0},
                                           PixelCase{1000, -5, 600, 100}));

TEST(TrendLines, AnInfiniteFigureBreaksItsLineOnly) {
  TrendBuffer trend;
  trend.Add(10, 20, 21);
  trend.Add(11, 20, kInf);
  trend.Add(12, 20, 22);
  trend.Add(13, 20, 23);
  const RECT graph{0, 0, 601, 101};
  const TrendScale scale{0.0, 30.0};
  const auto mer = TrendLines(trend, true, graph, scale, 13);
  ASSERT_EQ(mer.size(), 2u);
  EXPECT_EQ(mer[0].size(), 1u);
  EXPECT_EQ(mer[1].size(), 2u);
  const auto evm = TrendLines(trend, false, graph, scale, 13);
  ASSERT_EQ(evm.size(), 1u);
  EXPECT_EQ(evm[0].size(), 4u);
  EXPECT_EQ(evm[0].back().x, 600);
  EXPECT_EQ(evm[0].front().x, 597);
  EXPECT_TRUE(TrendLines(TrendBuffer(), false, graph, scale, 13).empty());
}

// The strip at y 300..383 of a 600-wide image: the frame gray, inside it a graph of x 1..598
// and y 301..382. EVM 24 dB and MER 27 dB for the last 100 s, a limit of 20 dB, so 0 to 30 dB:
// the limit at y 328, the EVM at 317, the MER at 309, from x 499 (100 s ago) to 598 (now).
TEST(TrendStrip, LinesOfTheLastSecondsAndTheLimitAcross) {
  HDC dc = CreateImageDC(600, 400);
  TrendBuffer trend;
  for (int t = 900; t <= 1000; ++t) trend.Add(t, 24.0, 27.0);
  DrawTrendStrip(dc, RECT{0, 300, 600, 384}, trend, 20.0, 1000.0);
  const COLORREF gray = RGB(160, 160, 160);
  EXPECT_EQ(GetPixel(dc, 0, 300), gray);
  EXPECT_EQ(GetPixel(dc, 599, 383), gray);
  EXPECT_EQ(GetPixel(dc, 300, 383), gray);
  EXPECT_EQ(GetPixel(dc, 300, 384), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 450, 328), kTrendLimitColour);
  EXPECT_EQ(GetPixel(dc, 2, 328), kTrendLimitColour);
  EXPECT_EQ(GetPixel(dc, 598, 328), kTrendLimitColour);
  for (int x : {500, 550, 598}) {
    EXPECT_EQ(GetPixel(dc, x, 317), kTrendEvmColour) << x;
    EXPECT_EQ(GetPixel(dc, x, 309), kTrendMerColour) << x;
    EXPECT_EQ(GetPixel(dc, x, 318), RGB(0, 0, 0)) << x;
  }
  EXPECT_EQ(GetPixel(dc, 450, 317), RGB(0, 0, 0));  // no figures before 900 s
  EXPECT_EQ(GetPixel(dc, 450, 309), RGB(0, 0, 0));
  // The labels in their colours at the top left.
  int evmInk = 0, merInk = 0;
  for (int y = 301; y < 317; ++y) {
    for (int x = 1; x < 120; ++x) {
      evmInk += GetPixel(dc, x, y) == kTrendEvmColour;
      merInk += GetPixel(dc, x, y) == kTrendMerColour;
    }
  }
  EXPECT_GT(evmInk, 10);
  EXPECT_GT(merInk, 10);
  DeleteDC(dc);
}

}  // namespace
