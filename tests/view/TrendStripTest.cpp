// The trend strip: its fitted scale and time axis, where a figure lies, where its lines break
// and its dashes fall, and the strip drawn into an image context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
  int ticksAtMost;
  TrendScale scale;
};

class TrendScales : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(TrendScales, FitTheFiguresAndTheLimitWithAtLeastThreeTicks) {
  const ScaleCase& c = GetParam();
  TrendBuffer trend;
  for (const TrendPoint& p : c.points) trend.Add(p.timeS, p.evmDb, p.merDb);
  const TrendScale scale = FitTrendScale(trend, c.limitDb, c.ticksAtMost);
  EXPECT_NEAR(scale.lowDb, c.scale.lowDb, 1e-9);
  EXPECT_NEAR(scale.highDb, c.scale.highDb, 1e-9);
  EXPECT_NEAR(scale.stepDb, c.scale.stepDb, 1e-9);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each scale reaches a little (at least 0.25 dB, or 5 % of the range) past the lowest and
// highest of the figures and the limit, to the next multiple of its step.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrendScales,
    ::testing::Values(
        ScaleCase{"OnlyTheLimit", 20.0, {}, 5, {19.6, 20.4, 0.2}},
        ScaleCase{"FiguresAboveTheLimit", 20.0, {{1, 23.5, 24.1}}, 5, {18, 26, 2}},
        ScaleCase{"InfiniteMerIsLeftOut", 20.0, {{1, 22.0, kInf}}, 5, {19, 23, 1}},
        ScaleCase{"LimitFarAboveTheFigures", 42.0, {{1, 23.0, 25.0}}, 5, {20, 50, 10}},
        ScaleCase{"AFigureOnATick", 20.0, {{1, 30.0, 30.0}}, 5, {15, 35, 5}},
        ScaleCase{"ThreeTicksInAShortStrip", 20.0, {{1, 24.0, 24.0}}, 1, {15, 25, 5}},
        ScaleCase{"ManyTicksInATallStrip", 20.0, {{1, 24.0, 24.0}}, 12, {19.5, 24.5, 0.5}},
        ScaleCase{"NoLimit", kNaN, {{1, 24.0, 24.4}, {2, 24.2, 24.6}}, 5, {23.5, 25, 0.5}},
        ScaleCase{"NothingToShow", kNaN, {}, 5, {0, 30, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the figures: the limit strictly inside (never on an edge, where it would hide in
// the frame), every figure inside, whole steps, and at least three ticks.
TEST(TrendScale, KeepsTheLimitAndEveryFigureInside) {
  const double limits[] = {0.0, 12.5, 20.0, 35.0, 60.0};
  const std::vector<std::vector<TrendPoint>> series = {{{1, 25.0, 25.0}},
                                                       {{1, 3.0, 3.5}, {2, 48.0, 49.0}},
                                                       {{1, 20.0, 20.0}, {2, 20.0, kInf}},
                                                       {{1, -4.0, -3.0}},
                                                       {{1, 59.9, 60.0}}};
  for (double limit : limits) {
    for (const auto& points : series) {
      for (int most : {1, 3, 5, 9}) {
        TrendBuffer trend;
        double lo = limit, hi = limit;
        for (const TrendPoint& p : points) {
          trend.Add(p.timeS, p.evmDb, p.merDb);
          for (double db : {p.evmDb, p.merDb}) {
            if (!std::isfinite(db)) continue;
            lo = std::min(lo, db);
            hi = std::max(hi, db);
          }
        }
        const TrendScale s = FitTrendScale(trend, limit, most);
        SCOPED_TRACE(std::to_string(limit) + " dB, " + std::to_string(points.size()) + " points, " +
                     std::to_string(most) + " ticks");
        EXPECT_LT(s.lowDb, limit);
        EXPECT_GT(s.highDb, limit);
        EXPECT_LT(s.lowDb, lo);
        EXPECT_GT(s.highDb, hi);
        const double steps = (s.highDb - s.lowDb) / s.stepDb;
        EXPECT_NEAR(steps, std::round(steps), 1e-6);
        EXPECT_GE(std::lround(steps) + 1, 3);
        if (most >= 3) {
          EXPECT_LE(std::lround(steps) + 1, most);
        }
      }
    }
  }
}

TEST(TrendScale, LabelsAndTimeTicks) {
  EXPECT_EQ(TrendScaleText(24.0, 1.0), "24");
  EXPECT_EQ(TrendScaleText(24.5, 0.5), "24.5");
  EXPECT_EQ(TrendScaleText(19.6000000001, 0.2), "19.6");
  EXPECT_EQ(TrendScaleText(-0.0000001, 1.0), "0");
  EXPECT_EQ(TrendScaleText(-3.0, 1.0), "-3");
  EXPECT_EQ(TrendTimeText(0.0), "now");
  EXPECT_EQ(TrendTimeText(30.0), "-30 s");
  EXPECT_EQ(TrendTimeText(120.0), "-2 min");
  EXPECT_EQ(TrendTimeText(600.0), "-10 min");
  EXPECT_EQ(TrendSpanText(600.0), "10 min");
  // Ten minutes over 500 pixels, labels 56 wide: a minute is 50 pixels, too close.
  EXPECT_EQ(TrendTimeStep(600.0, 500, 56), 120.0);
  EXPECT_EQ(TrendTimeStep(600.0, 1200, 56), 60.0);  // whole minutes, though 30 s would fit
  EXPECT_EQ(TrendTimeStep(90.0, 1200, 56), 5.0);
  EXPECT_EQ(TrendTimeStep(600.0, 700, 56), 60.0);
  EXPECT_EQ(TrendTimeStep(600.0, 100, 56), 600.0);
  EXPECT_EQ(TrendTimeStep(60.0, 600, 40), 5.0);
}

TEST(TrendScale, MerEqualsEvmOnlyWhenEveryFrameSaysSo) {
  TrendBuffer trend;
  EXPECT_FALSE(MerEqualsEvm(trend));
  trend.Add(1, 24.0, 24.0);
  trend.Add(2, 25.0, 25.004);
  EXPECT_TRUE(MerEqualsEvm(trend));
  trend.Add(3, kInf, kInf);
  EXPECT_TRUE(MerEqualsEvm(trend));
  trend.Add(4, 25.0, 25.1);
  EXPECT_FALSE(MerEqualsEvm(trend));
  TrendBuffer oneInfinite;
  oneInfinite.Add(1, 24.0, kInf);
  EXPECT_FALSE(MerEqualsEvm(oneInfinite));
}

// Every other run of 4 pixels across: the points 0..15 give the dashes 0..4 and 8..12 (a
// dash ends at the first point of the gap, which Polyline leaves out).
TEST(TrendLines, DashesEveryOtherRunAcross) {
  std::vector<POINT> line;
  for (int x = 0; x < 16; ++x) line.push_back(POINT{x, 10});
  const auto dashes = Dashed({line, {POINT{9, 3}}, {POINT{5, 3}}}, 4);
  ASSERT_EQ(dashes.size(), 3u);
  ASSERT_EQ(dashes[0].size(), 5u);
  EXPECT_EQ(dashes[0].front().x, 0);
  EXPECT_EQ(dashes[0].back().x, 4);
  ASSERT_EQ(dashes[1].size(), 5u);
  EXPECT_EQ(dashes[1].front().x, 8);
  EXPECT_EQ(dashes[1].back().x, 12);
  ASSERT_EQ(dashes[2].size(), 1u);  // a lone point in a dash stays; one in a gap goes
  EXPECT_EQ(dashes[2][0].x, 9);
}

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

// The colours met in a rectangle of the image.
int Count(HDC dc, const RECT& r, COLORREF colour) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) == colour;
  }
  return n;
}

constexpr COLORREF kFrame = RGB(160, 160, 160);
constexpr RECT kStrip{0, 300, 600, 384};

// The strip at y 300..383 of a 600-wide image, a gray frame around it. EVM 24 dB and MER 27 dB
// for the last 100 s of the 10 minutes, a limit of 20 dB: the graph 63 pixels high, room for
// four ticks, so the scale 15 to 30 dB in steps of 5; the lines from 100 s ago to now, the
// limit across, the scale's labels left of the graph and the time's under it.
TEST(TrendStrip, LinesOfTheLastSecondsOnAFittedScaleWithTheirAxes) {
  HDC dc = CreateImageDC(600, 400);
  TrendBuffer trend;
  for (int t = 900; t <= 1000; ++t) trend.Add(t, 24.0, 27.0);
  DrawTrendStrip(dc, kStrip, trend, 20.0, 1000.0);
  EXPECT_EQ(GetPixel(dc, 0, 300), kFrame);
  EXPECT_EQ(GetPixel(dc, 599, 383), kFrame);
  EXPECT_EQ(GetPixel(dc, 300, 383), kFrame);
  EXPECT_EQ(GetPixel(dc, 300, 384), RGB(0, 0, 0));

  const RECT graph = TrendGraph(dc, kStrip);
  EXPECT_GT(graph.left, 30);          // room for "-88.8" and a tick
  EXPECT_LE(graph.bottom, 383 - 16);  // room for a line of time labels
  EXPECT_EQ(graph.right, 599);
  EXPECT_EQ(graph.top, 301);
  const TrendScale scale = FitTrendScale(trend, 20.0, (graph.bottom - graph.top - 1) / 16 + 1);
  EXPECT_EQ(graph.bottom - graph.top, 63);
  EXPECT_EQ(scale.lowDb, 15.0);
  EXPECT_EQ(scale.highDb, 30.0);
  EXPECT_EQ(scale.stepDb, 5.0);
  auto at = [&](double timeS, double db) {
    return TrendPixel(graph, scale, 600.0, 1000.0, timeS, db);
  };
  const int limitY = at(1000, 20.0).y, evmY = at(1000, 24.0).y, merY = at(1000, 27.0).y;
  EXPECT_GT(limitY, graph.top + 1);
  EXPECT_LT(limitY, graph.bottom - 2);
  for (int x : {graph.left, 300, 598}) EXPECT_EQ(GetPixel(dc, x, limitY), kTrendLimitColour) << x;
  // The EVM solid from x of 900 s to now; the MER dashed: some of its pixels, not all.
  const int from = at(900, 0).x, to = at(1000, 0).x;
  EXPECT_EQ(to, 598);
  for (int x = from; x <= to; ++x) EXPECT_EQ(GetPixel(dc, x, evmY), kTrendEvmColour) << x;
  const int mer = Count(dc, RECT{from, merY, to + 1, merY + 1}, kTrendMerColour);
  EXPECT_GT(mer, (to - from) / 3);
  EXPECT_LT(mer, (to - from) * 3 / 4);
  EXPECT_EQ(GetPixel(dc, from - 10, evmY), RGB(0, 0, 0));  // no figures before 900 s
  EXPECT_EQ(GetPixel(dc, from - 10, merY), RGB(0, 0, 0));
  // Four ticks of the scale, each with its label's ink left of the graph; the top and bottom
  // ones as lines across, the others as grid lines.
  for (int k = 0; k <= 3; ++k) {
    const int y = at(1000, 15.0 + 5 * k).y;
    EXPECT_EQ(GetPixel(dc, graph.left - 1, y), kFrame) << k;
    if (k != 1) {  // 20 dB is the limit's line
      EXPECT_EQ(GetPixel(dc, 300, y), k == 0 || k == 3 ? kFrame : RGB(64, 64, 64)) << k;
    }
    EXPECT_GT(Count(dc, RECT{1, y - 8, graph.left - 3, y + 8}, kFrame), 10) << k;
  }
  EXPECT_GT(Count(dc, RECT{1, graph.top, graph.left - 3, graph.bottom}, kFrame), 60);
  // Time labels along the bottom: "now" at the right end, more to the left.
  EXPECT_GT(Count(dc, RECT{560, graph.bottom + 3, 599, 383}, kFrame), 10);
  EXPECT_GT(Count(dc, RECT{graph.left, graph.bottom + 3, 300, 383}, kFrame), 20);
  // The names at the top left in their colours.
  const RECT names{graph.left, graph.top, graph.left + 200, graph.top + 16};
  EXPECT_GT(Count(dc, names, kTrendEvmColour), 10);
  EXPECT_GT(Count(dc, names, kTrendMerColour), 10);
  EXPECT_GT(Count(dc, names, kTrendLimitColour), 10);
  DeleteDC(dc);
}

// Where the MER equals the EVM in every frame, one line shows both, named "EVM = MER": no
// pixel of the MER's own colour anywhere.
TEST(TrendStrip, OneLineNamedEvmEqualsMerWhereTheyAreEqual) {
  HDC dc = CreateImageDC(600, 400);
  TrendBuffer trend;
  for (int t = 500; t <= 1000; ++t) trend.Add(t, 24.0 + (t % 10) * 0.1, 24.0 + (t % 10) * 0.1);
  DrawTrendStrip(dc, kStrip, trend, 20.0, 1000.0);
  EXPECT_EQ(Count(dc, RECT{0, 300, 600, 384}, kTrendMerColour), 0);
  const RECT graph = TrendGraph(dc, kStrip);
  const int wide =
      Count(dc, RECT{graph.left, graph.top, graph.left + 120, graph.top + 16}, kTrendEvmColour);
  HDC plain = CreateImageDC(600, 400);
  TrendBuffer differ;
  for (int t = 500; t <= 1000; ++t) differ.Add(t, 12.0, 12.5);  // lines far below the names
  DrawTrendStrip(plain, kStrip, differ, 20.0, 1000.0);
  const int narrow =
      Count(plain, RECT{graph.left, graph.top, graph.left + 120, graph.top + 16}, kTrendEvmColour);
  EXPECT_GT(wide, narrow + 20);  // "EVM = MER" against "EVM"
  DeleteDC(plain);
  DeleteDC(dc);
}

}  // namespace
