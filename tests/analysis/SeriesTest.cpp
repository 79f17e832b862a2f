// The accumulators the window keeps over a series of frames.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/DensityMap.h"
#include "analysis/TrendBuffer.h"

namespace {

// A frame of n samples all at (i, q).
struct Frame {
  std::vector<double> i, q;
  Frame(int n, double vi, double vq) : i(n, vi), q(n, vq) {}
};

void Add(DensityMap& map, const Frame& f) {
  map.AddFrame(f.i.data(), f.q.data(), static_cast<int>(f.i.size()));
}

TEST(DensityMap, CountsTheLastThirtyTwoFrames) {
  DensityMap map;
  EXPECT_EQ(map.MaxCount(), 0);
  Add(map, Frame(1024, 10, 20));  // the oldest, dropped by the 33rd frame
  for (int k = 1; k < DensityMap::kFrames; ++k) Add(map, Frame(3, 100 + k, 50));
  EXPECT_EQ(map.FrameCount(), 32);
  EXPECT_EQ(map.Count(10, 20), 1024);
  EXPECT_EQ(map.Count(20, 10), 0);  // I and Q are not swapped
  EXPECT_EQ(map.MaxCount(), 1024);
  EXPECT_EQ(map.Counts()[20 * 256 + 10], 1024);  // row q, column i
  Add(map, Frame(2, 101, 50));
  EXPECT_EQ(map.FrameCount(), 32);
  EXPECT_EQ(map.Count(10, 20), 0);
  EXPECT_EQ(map.Count(101, 50), 5);
  EXPECT_EQ(map.MaxCount(), 5);
  // The second-oldest frame goes next: its three samples at (101, 50).
  Add(map, Frame(1, 0, 0));
  EXPECT_EQ(map.Count(101, 50), 2);
}

TEST(DensityMap, ClearEmptiesItAndGenerationMoves) {
  DensityMap map;
  const auto start = map.Generation();
  Add(map, Frame(5, 255, 0));
  EXPECT_NE(map.Generation(), start);
  const auto added = map.Generation();
  map.Clear();
  EXPECT_NE(map.Generation(), added);
  EXPECT_EQ(map.FrameCount(), 0);
  EXPECT_EQ(map.Count(255, 0), 0);
  for (int k = 0; k < 40; ++k) Add(map, Frame(1, 7, 7));
  EXPECT_EQ(map.Count(7, 7), 32);
}

TEST(DensityMap, ValuesBeyondTheRailsAndLongFrames) {
  DensityMap map;
  const double i[] = {-5, 300, 12.4, 12.6};
  const double q[] = {-1, 256, 0, 0};
  map.AddFrame(i, q, 4);
  EXPECT_EQ(map.Count(0, 0), 1);
  EXPECT_EQ(map.Count(255, 255), 1);
  EXPECT_EQ(map.Count(12, 0), 1);
  EXPECT_EQ(map.Count(13, 0), 1);
  Add(map, Frame(2000, 9, 9));
  EXPECT_EQ(map.Count(9, 9), DensityMap::kMaxSamples);
}

TEST(TrendBuffer, KeepsTheLastSpanOldestFirst) {
  TrendBuffer trend(600);
  for (int s = 0; s <= 1000; ++s) trend.Add(s, 20 + s % 3, 21 + s % 3);
  ASSERT_EQ(trend.Size(), 601);  // 400 .. 1000: a point exactly 600 s old stays
  EXPECT_EQ(trend.At(0).timeS, 400);
  EXPECT_EQ(trend.At(600).timeS, 1000);
  for (int k = 0; k < trend.Size(); ++k) {
    const int s = 400 + k;
    ASSERT_EQ(trend.At(k).timeS, s);
    ASSERT_EQ(trend.At(k).evmDb, 20 + s % 3);
    ASSERT_EQ(trend.At(k).merDb, 21 + s % 3);
  }
  trend.Add(1700, 1, 2);  // a gap longer than the span leaves the one new point
  ASSERT_EQ(trend.Size(), 1);
  EXPECT_EQ(trend.At(0).evmDb, 1);
}

TEST(TrendBuffer, AClockThatGoesBackStartsAfresh) {
  TrendBuffer trend(10);
  trend.Add(5, 1, 1);
  trend.Add(6, 2, 2);
  trend.Add(6, 3, 3);  // the same time is kept
  EXPECT_EQ(trend.Size(), 3);
  trend.Add(2, 4, 4);
  ASSERT_EQ(trend.Size(), 1);
  EXPECT_EQ(trend.At(0).timeS, 2);
  trend.Clear();
  EXPECT_EQ(trend.Size(), 0);
  trend.Add(0, 5, 5);
  EXPECT_EQ(trend.At(0).evmDb, 5);
}

// Growth while the window's oldest point is not at the start of the storage keeps the order.
TEST(TrendBuffer, GrowsAcrossTheWrap) {
  TrendBuffer trend(50);
  for (int s = 0; s < 1000; ++s) trend.Add(s * 0.5 + (s > 200 ? (s - 200) * 0.5 : 0), s, s);
  double last = -1;
  for (int k = 0; k < trend.Size(); ++k) {
    ASSERT_GT(trend.At(k).timeS, last);
    last = trend.At(k).timeS;
  }
  EXPECT_EQ(trend.At(trend.Size() - 1).evmDb, 999);
  EXPECT_GE(trend.At(0).timeS, last - 50);
}

}  // namespace
