// Decoding into sample arrays of unequal room: each array grows on its own steps and takes
// every value, whichever of the two runs out of places first.
#include <gtest/gtest.h>

#include <vector>

#include "display/CScope.h"
#include "link/FrameNames.h"

namespace {

// Every byte different from its neighbours, so a value in the wrong place shows.
std::vector<unsigned char> VaryingFrame() {
  std::vector<unsigned char> f(kShortFrameBytes);
  for (int j = 0; j < kShortFrameBytes; ++j) f[j] = static_cast<unsigned char>((j * 37 + 11) % 251);
  return f;
}

void Grow(CDblArray& array) {
  for (int k = 0; k < kFramePairs; ++k) array.Add(k);
  array.DeleteAll();
}

void ExpectFrame(CDblArray& array, const std::vector<unsigned char>& f, int offset,
                 const char* name) {
  ASSERT_EQ(array.GetCount(), kFramePairs) << name;
  EXPECT_EQ(array.GetCapacity(), 1529) << name;
  double lo = f[offset], hi = f[offset];
  for (int k = 0; k < kFramePairs; ++k) {
    const double v = f[2 * k + offset];
    EXPECT_EQ(array.At(k), v) << name << " " << k;
    if (lo > v) lo = v;
    if (hi < v) hi = v;
  }
  EXPECT_EQ(array.GetMin(), lo) << name;
  EXPECT_EQ(array.GetMax(), hi) << name;
}

TEST(DecodeGrowth, OneArrayGrownTheOtherNew) {
  const auto f = VaryingFrame();
  for (bool growI : {true, false}) {
    CScope scope(nullptr);
    Grow(growI ? scope.iSamples : scope.qSamples);
    scope.DecodeFrame(f.data(), kShortFrameBytes);
    ExpectFrame(scope.iSamples, f, 0, growI ? "I grown before" : "I new");
    ExpectFrame(scope.qSamples, f, 1, growI ? "Q new" : "Q grown before");
  }
}

TEST(DecodeGrowth, ArraysHalfFullTakeTheFrameAfterTheirValues) {
  const auto f = VaryingFrame();
  CScope scope(nullptr);
  for (int k = 0; k < 20; ++k) scope.iSamples.Add(-1.0);  // room 5 of 25
  for (int k = 0; k < 3; ++k) scope.qSamples.Add(300.0);  // room 13 of 16
  scope.DecodeFrame(f.data(), kShortFrameBytes);
  ASSERT_EQ(scope.iSamples.GetCount(), 20 + kFramePairs);
  ASSERT_EQ(scope.qSamples.GetCount(), 3 + kFramePairs);
  EXPECT_EQ(scope.iSamples.GetCapacity(), 1529);
  EXPECT_EQ(scope.qSamples.GetCapacity(), 1529);
  for (int k = 0; k < kFramePairs; ++k) {
    EXPECT_EQ(scope.iSamples.At(20 + k), f[2 * k]) << k;
    EXPECT_EQ(scope.qSamples.At(3 + k), f[2 * k + 1]) << k;
  }
  EXPECT_EQ(scope.iSamples.GetMin(), -1.0);
  EXPECT_EQ(scope.qSamples.GetMax(), 300.0);
}

}  // namespace
