// The EVM rings and the samples outside them: the radius, which samples are outside (a table),
// and the rings and the marked samples on the window's image. QPSK of model 0 has P = 8192, so at a
// limit of 20 dB the radius is sqrt(8192) / 10 = 9.051 sample units; in the 600 x 400 plot the
// ring around (64, 64) spans x 129..171 and y 289..317.
#include <gtest/gtest.h>

#include <string>

#include "DrawnPlot.h"
#include "analysis/FrameAnalysis.h"
#include "view/EvmRingView.h"

namespace {

constexpr std::int32_t kQpskModel0 = 0x002;
constexpr std::int32_t kBpskModel1 = 0x101;
constexpr std::int32_t k16QamModel0 = 0x005;
constexpr COLORREF kRing = kEvmRingColour;
constexpr COLORREF kOutside = kOutsideRingColour;

TEST(EvmRing, RadiusIsTheErrorOfASampleAtTheLimit) {
  const EvmReference& qpsk = *FrameReference(kQpskModel0);
  EXPECT_NEAR(EvmRingRadius(qpsk, 20.0), 9.0510, 1e-4);
  EXPECT_NEAR(EvmRingRadius(qpsk, 0.0), 90.5097, 1e-4);
  EXPECT_NEAR(EvmRingRadius(qpsk, 40.0), 0.90510, 1e-5);
  EXPECT_NEAR(EvmRingRadius(*FrameReference(kBpskModel1), 20.0), 7.2, 1e-12);
}

struct OutsideCase {
  const char* name;
  std::int32_t formatCode;
  double limitDb;
  std::vector<std::pair<double, double>> samples;
  std::vector<int> outside;
};

class SamplesOutside : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(SamplesOutside, AreThoseFartherThanTheRadiusFromEveryPoint) {
  const OutsideCase& c = GetParam();
  std::vector<double> i, q;
  for (const auto& [si, sq] : c.samples) {
    i.push_back(si);
    q.push_back(sq);
  }
  EXPECT_EQ(SamplesOutsideRings(*FrameReference(c.formatCode), c.limitDb, i.data(), q.data(),
                                static_cast<int>(i.size())),
            c.outside);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SamplesOutside,
    ::testing::Values(
        // Radius 9.051 around (64, 64), (64, 192), (192, 64), (192, 192).
        OutsideCase{"QpskAtTwentyDb",
                    kQpskModel0,
                    20.0,
                    {{192, 192}, {73, 64}, {73.1, 64}, {64, 54.9}, {70, 70}, {128, 128}, {0, 0}},
                    {2, 3, 5, 6}},
        // A higher limit is a smaller ring: 0.905 at 40 dB.
        OutsideCase{"QpskAtFortyDb", kQpskModel0, 40.0, {{192.9, 192}, {193, 192}, {64, 64}}, {1}},
        // Family 1's BPSK is judged on I alone by its estimator, but its ring is a circle
        // around (56, 128) and (200, 128): Q counts.
        OutsideCase{"BpskRingCountsQ",
                    kBpskModel1,
                    20.0,
                    {{200, 135}, {200, 135.5}, {56, 121}, {56, 120.5}},
                    {1, 3}},
        // 16QAM's points at 32, 96, 160, 224 on each axis; radius 10.12.
        OutsideCase{"SixteenQamInnerAndOuter",
                    k16QamModel0,
                    20.0,
                    {{170, 160}, {171, 160}, {128, 128}, {224, 34}, {32, 224}},
                    {1, 2}},
        OutsideCase{"NoSamples", kQpskModel0, 20.0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EvmRingView, RingsAroundEveryPointWithoutFill) {
  DrawnPlot drawn(kQpskModel0, {{10, 10}});
  DrawEvmRings(drawn.dc, drawn.Mapping(), *FrameReference(kQpskModel0), 20.0);
  // Around (64, 64): the widest row is 303, the centre column 150.
  EXPECT_EQ(drawn.Pixel(129, 303), kRing);
  EXPECT_EQ(drawn.Pixel(171, 303), kRing);
  EXPECT_EQ(drawn.Pixel(128, 303), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(172, 303), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(150, 289), kRing);
  EXPECT_EQ(drawn.Pixel(150, 317), kRing);
  EXPECT_EQ(drawn.Pixel(150, 288), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(150, 318), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(150, 303), kBlackPixel);  // an outline, not a disc
  // Around (192, 192): x 430..473, y 97..124.
  EXPECT_EQ(drawn.Pixel(430, 110), kRing);
  EXPECT_EQ(drawn.Pixel(473, 110), kRing);
  EXPECT_EQ(drawn.Pixel(451, 97), kRing);
  EXPECT_EQ(drawn.Pixel(451, 124), kRing);
  EXPECT_EQ(drawn.Pixel(451, 110), kBlackPixel);
}

// At 0 dB the rings (radius 90.5) reach past the plot's top: they stop at its edge.
TEST(EvmRingView, RingsStopAtThePlotsEdges) {
  DrawnPlot drawn(kQpskModel0, {{10, 10}});
  DrawEvmRings(drawn.dc, drawn.Mapping(), *FrameReference(kQpskModel0), 0.0);
  for (int x = 0; x < 600; ++x) {
    for (int y = 0; y < 16; ++y) ASSERT_EQ(drawn.Pixel(x, y), kGrayPixel) << x << ", " << y;
  }
}

// The marker of (74, 64), 10 units from its point, is drawn again in the colour of the
// samples outside, in a hollow square; that of (69, 64), 5 units away, stays white.
TEST(EvmRingView, MarkersOutsideEveryRingAreMarkedByColourAndShape) {
  DrawnPlot drawn(kQpskModel0, {{74, 64}, {69, 64}, {128, 128}});
  DrawSamplesOutsideRings(drawn.dc, drawn.Scope(), *FrameReference(kQpskModel0), 20.0);
  // (74, 64) at (174, 303): its marker x 173..174, y 302..303.
  for (int x : {173, 174}) {
    for (int y : {302, 303}) EXPECT_EQ(drawn.Pixel(x, y), kOutside) << x << ", " << y;
  }
  EXPECT_EQ(drawn.Pixel(175, 303), kBlackPixel);
  // The hollow square: x 171..176, y 300..305, one pixel clear of the marker all round.
  for (int d = 0; d <= 5; ++d) {
    EXPECT_EQ(drawn.Pixel(171 + d, 300), kOutside) << d;
    EXPECT_EQ(drawn.Pixel(171 + d, 305), kOutside) << d;
    EXPECT_EQ(drawn.Pixel(171, 300 + d), kOutside) << d;
    EXPECT_EQ(drawn.Pixel(176, 300 + d), kOutside) << d;
  }
  for (int d = 1; d <= 4; ++d) {
    EXPECT_EQ(drawn.Pixel(172, 300 + d), kBlackPixel) << d;
    EXPECT_EQ(drawn.Pixel(171 + d, 301), kBlackPixel) << d;
  }
  EXPECT_EQ(drawn.Pixel(170, 303), kBlackPixel);
  EXPECT_EQ(drawn.Pixel(177, 303), kBlackPixel);
  // (69, 64) at (162, 303).
  EXPECT_EQ(drawn.Pixel(162, 303), kWhitePixel);
  EXPECT_EQ(drawn.Pixel(161, 302), kWhitePixel);
  // (128, 128) at (301, 207), on the grid column 300: red over it.
  EXPECT_EQ(drawn.Pixel(301, 207), kOutside);
  EXPECT_EQ(drawn.Pixel(300, 206), kOutside);
}

}  // namespace
