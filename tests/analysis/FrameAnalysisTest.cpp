#include "analysis/FrameAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/FastAtan2.h"
#include "quality/Evm.h"

namespace {

using Estimator = double (*)(std::uint32_t, std::int32_t, const double*, const double*);
const Estimator kFamilies[3] = {EstimateEvm0, EstimateEvm1, EstimateEvm2};

int Format(int model, int modulation) { return model * 256 + modulation; }

struct Samples {
  std::vector<double> i, q;
  void Add(double vi, double vq) {
    i.push_back(vi);
    q.push_back(vq);
  }
  int Count() const { return static_cast<int>(i.size()); }
};

FrameFigures Analyse(int model, int modulation, const Samples& s) {
  return AnalyseFrame(Format(model, modulation), s.i.data(), s.q.data(), s.Count());
}

// Every sample value of the byte range as 64 frames of 1024.
std::vector<Samples> GridFrames() {
  std::vector<Samples> frames(64);
  for (int v = 0; v < 65536; ++v) frames[v / 1024].Add(v / 256, v % 256);
  return frames;
}

double SquaredDistance(IdealPoint a, double i, double q) {
  return (a.i - i) * (a.i - i) + (a.q - q) * (a.q - q);
}

// Over the whole byte range, the chosen point is one of the constellation's points and none
// of them lies nearer (family 1's BPSK included: its point carries Q too).
TEST(IdealPointOfSample, IsANearestPointOfTheConstellation) {
  for (int family = 0; family < 3; ++family) {
    for (std::uint32_t type = 0; type < 7; ++type) {
      const EvmReference* r = FindEvmReference(family, type);
      if (!r) continue;
      const std::vector<IdealPoint> points = IdealPoints(*r);
      for (int i = 0; i < 256; ++i) {
        for (int q = 0; q < 256; ++q) {
          const IdealPoint p = IdealPointOfSample(*r, i, q);
          bool member = false;
          double nearest = 1e300;
          for (const IdealPoint& c : points) {
            member = member || (c.i == p.i && c.q == p.q);
            nearest = std::min(nearest, SquaredDistance(c, i, q));
          }
          ASSERT_TRUE(member) << family << " " << type << " (" << i << ", " << q << ")";
          ASSERT_NEAR(SquaredDistance(p, i, q), nearest, 1e-9)
              << family << " " << type << " (" << i << ", " << q << ")";
        }
      }
    }
  }
}

// Where two points lie equally near, the rule's strict tests decide, and a coordinate at the
// centre unfolds to the positive side.
TEST(IdealPointOfSample, TiesAreDecidedAsTheRuleDecidesThem) {
  const double t = PhaseShiftTangent();
  const struct {
    int family;
    std::uint32_t type;
    double i, q, idealI, idealQ;
  } cases[] = {
      {0, 1, 128, 128, 192, 192},           // QPSK at the centre: both coordinates +
      {0, 1, 128, 60, 192, 64},             // I at the centre: + side
      {0, 0, 100, 128, 64, 128},            // BPSK: Q level 0
      {1, 0, 128, 20, 200, 128},            // family 1 BPSK: (72, 0) on the + side
      {0, 4, 192, 128, 160, 160},           // 16QAM: 64 is not folded, level 32; Q 0 to +32
      {0, 4, 193, 63, 224, 32},             // 65 folds to the outer level; -65 too
      {2, 4, 66, 190, 97, 159},             // family 2: 62 is not folded
      {0, 5, 192, 150, 160, 128},           // 8QAM: a_I = 64 = 2L keeps L; a_Q = 22 level 0
      {0, 5, 200, 160, 224, 128},           // a_Q = 32 = L: level 0, then I level 3L
      {0, 5, 200, 168, 224, 128},           // a_Q = 40 = a_I - L: the outer point
      {0, 5, 200, 169, 160, 192},           // a_Q = 41: the upper point
      {0, 3, 150, 150, 192, 128 + 64 * t},  // 8PSK on the diagonal: I is big
      {0, 3, 150, 106, 192, 128 - 64 * t},
      {0, 3, 110, 200, 128 - 64 * t, 192},  // a_Q the larger: swapped
      {0, 6, 128, 128, 128 + 32 / t, 160},  // Big 8PSK at the centre
  };
  for (const auto& c : cases) {
    const IdealPoint p = IdealPointOfSample(*FindEvmReference(c.family, c.type), c.i, c.q);
    EXPECT_EQ(p.i, c.idealI) << c.family << " " << c.type << " (" << c.i << ", " << c.q << ")";
    EXPECT_EQ(p.q, c.idealQ) << c.family << " " << c.type << " (" << c.i << ", " << c.q << ")";
  }
}

TEST(FrameReference, NoneAndMissingConstellationsHaveNone) {
  EXPECT_EQ(FrameReference(Format(0, 0)), nullptr);
  EXPECT_EQ(FrameReference(Format(1, 6)), nullptr);
  EXPECT_EQ(FrameReference(Format(1, 7)), nullptr);
  EXPECT_EQ(FrameReference(Format(2, 7)), nullptr);
  EXPECT_EQ(FrameReference(Format(0, 7)), FindEvmReference(0, 6));
  EXPECT_EQ(FrameReference(Format(2, 2)), FindEvmReference(2, 1));
}

// Three samples of family 0's QPSK worked by hand: (62, 62) off (64, 64) by 8, (64, -64) on
// its point, (-62, -68) off (-64, -64) by 4 + 16.
TEST(AnalyseFrame, HandWorkedQpsk) {
  Samples s;
  s.Add(190, 190);
  s.Add(192, 64);
  s.Add(66, 60);
  const FrameFigures f = Analyse(0, 2, s);
  ASSERT_TRUE(f.hasConstellation);
  EXPECT_EQ(f.power, 8192.0);
  EXPECT_DOUBLE_EQ(f.evmPct, 100 * std::sqrt(28.0 / 3 / 8192));
  EXPECT_DOUBLE_EQ(f.merDb, 10 * std::log10(3 * 8192.0 / 28));
  EXPECT_DOUBLE_EQ(f.peakEvmPct, 100 * std::sqrt(20.0 / 8192));
  EXPECT_EQ(f.peakIndex, 2);
  EXPECT_DOUBLE_EQ(f.iErrorMean, (-2 + 0 + 2) / 3.0);
  EXPECT_DOUBLE_EQ(f.qErrorMean, (-2 + 0 - 4) / 3.0);
  // Tangential: 0, 0 and the angle from (-64, -64) to (-62, -68); radial likewise.
  const double angle = std::atan2(-64.0 * -68 - -64.0 * -62, -64.0 * -62 + -64.0 * -68);
  const double ideal = 64 * std::sqrt(2.0);
  const double r1 = (62 * std::sqrt(2.0) - ideal) / ideal * 100;
  const double r3 = (std::hypot(62.0, 68.0) - ideal) / ideal * 100;
  EXPECT_NEAR(f.tangentialRmsDeg, std::sqrt(std::pow(angle * 180 / M_PI, 2) / 3), 1e-12);
  EXPECT_NEAR(f.radialRmsPct, std::sqrt((r1 * r1 + r3 * r3) / 3), 1e-12);
  EXPECT_NEAR(f.tangentialMeanDeg, angle * 180 / M_PI / 3, 1e-12);
  EXPECT_NEAR(f.radialMeanPct, (r1 + r3) / 3, 1e-12);
  EXPECT_EQ(f.clipped, 0);
}

// The frame's first sample with the largest error is named, not a later equal one.
TEST(AnalyseFrame, PeakIsTheFirstLargest) {
  Samples s;
  s.Add(192, 192);
  s.Add(195, 192);
  s.Add(189, 192);
  s.Add(194, 192);
  EXPECT_EQ(Analyse(0, 2, s).peakIndex, 1);
}

// A sample at the centre counts 0 in the tangential and radial figures, though its error is
// the whole reference power.
TEST(AnalyseFrame, CentreSample) {
  Samples s;
  for (int k = 0; k < 1024; ++k) s.Add(128, 128);
  const FrameFigures f = Analyse(0, 2, s);
  EXPECT_DOUBLE_EQ(f.evmPct, 100.0);
  EXPECT_DOUBLE_EQ(f.merDb, 0.0);
  EXPECT_EQ(f.tangentialRmsDeg, 0.0);
  EXPECT_EQ(f.radialRmsPct, 0.0);
  s.Add(192, 150);
  const FrameFigures g = Analyse(0, 2, s);
  EXPECT_NEAR(
      g.radialRmsPct,
      std::fabs(std::hypot(64.0, 22.0) / std::hypot(64.0, 64.0) - 1) * 100 / std::sqrt(1025.0),
      1e-12);
}

TEST(AnalyseFrame, EveryIdealSampleGivesInfiniteMer) {
  Samples s;
  for (const IdealPoint& p : IdealPoints(*FindEvmReference(2, 5))) s.Add(p.i, p.q);
  const FrameFigures f = Analyse(2, 6, s);
  EXPECT_EQ(f.merDb, INFINITY);
  EXPECT_EQ(f.evmPct, 0.0);
  EXPECT_EQ(f.peakEvmPct, 0.0);
  EXPECT_EQ(f.peakIndex, 0);
  EXPECT_TRUE(f.fitValid);
  EXPECT_NEAR(f.gainImbalanceDb, 0.0, 1e-12);
  EXPECT_NEAR(f.skewDeg, 0.0, 1e-12);
}

// Samples at a rail count as clipped in every frame; the offsets, taken against ideal points,
// leave them out, and a frame without a constellation has none.
TEST(AnalyseFrame, ClippedSamplesAndOffsetsOfEveryFrame) {
  Samples s;
  s.Add(0, 128);
  s.Add(128, 255);
  s.Add(255, 0);
  s.Add(1, 254);
  for (int modulation : {0, 2}) {
    const FrameFigures f = Analyse(0, modulation, s);
    EXPECT_EQ(f.clipped, 3) << modulation;
    EXPECT_EQ(f.hasConstellation, modulation != 0);
  }
  // (1, 254) alone: (-127, 126) off its point (-64, 64).
  const FrameFigures f = Analyse(0, 2, s);
  EXPECT_DOUBLE_EQ(f.iErrorMean, -63.0);
  EXPECT_DOUBLE_EQ(f.qErrorMean, 62.0);
  EXPECT_EQ(f.iErrorSpread, 0.0);
  EXPECT_FALSE(Analyse(1, 6, s).hasConstellation);
}

// I measured 70 for an ideal 64: gain 70/64 on I, Q exact.
TEST(AnalyseFrame, GainImbalanceOfAScaledI) {
  Samples s;
  for (double si : {-1, 1}) {
    for (double sq : {-1, 1}) s.Add(128 + si * 70, 128 + sq * 64);
  }
  const FrameFigures f = Analyse(0, 2, s);
  ASSERT_TRUE(f.fitValid);
  EXPECT_NEAR(f.gainImbalanceDb, 20 * std::log10(70.0 / 64), 1e-12);
  EXPECT_NEAR(f.skewDeg, 0.0, 1e-12);
}

// Q measured as iy + 6/64 ix: the Q axis leans toward I by atan(6/64).
TEST(AnalyseFrame, SkewOfAQLeaningTowardI) {
  Samples s;
  for (double si : {-1, 1}) {
    for (double sq : {-1, 1}) s.Add(128 + si * 64, 128 + sq * 64 + si * 6);
  }
  const FrameFigures f = Analyse(0, 2, s);
  ASSERT_TRUE(f.fitValid);
  EXPECT_NEAR(f.skewDeg, std::atan2(6.0, 64.0) * 180 / M_PI, 1e-12);
  EXPECT_NEAR(f.gainImbalanceDb, -20 * std::log10(std::hypot(1.0, 6.0 / 64)), 1e-12);
}

// The fit needs ideal points that span the plane.
TEST(AnalyseFrame, DegenerateFits) {
  Samples bpsk, diagonal, equal, iOnly, fine;
  for (int k = 0; k < 64; ++k) {
    bpsk.Add(k % 2 ? 60 : 190, 128 + k % 5);
    diagonal.Add(k % 2 ? 60 : 190, k % 2 ? 66 : 195);
    equal.Add(190, 66);
    iOnly.Add(k % 2 ? 60 : 190, k % 3 ? 10 : 200);
    fine.Add(k % 2 ? 60 : 190, k % 4 < 2 ? 66 : 195);
  }
  EXPECT_FALSE(Analyse(0, 1, bpsk).fitValid);
  EXPECT_FALSE(Analyse(2, 1, bpsk).fitValid);
  EXPECT_FALSE(Analyse(1, 1, iOnly).fitValid);
  EXPECT_FALSE(Analyse(0, 2, diagonal).fitValid);
  EXPECT_FALSE(Analyse(0, 2, equal).fitValid);
  EXPECT_TRUE(Analyse(0, 2, fine).fitValid);
  EXPECT_TRUE(Analyse(0, 2, bpsk).fitValid);  // the same samples read as QPSK span the plane
}

// The EVM in % and the estimator's dB figure are one measurement: for every type but family
// 1's BPSK (whose dB figure leaves Q out) EVM % = 100 x 10^(-EVM dB / 20).
TEST(AnalyseFrame, EvmPercentAgreesWithTheEstimator) {
  std::vector<Samples> frames = GridFrames();
  for (int frame = 0; frame < 64; frame += 7) {
    Samples s;
    for (int k = 0; k < 1024; ++k) s.Add(frames[frame].i[(k * 37) % 1024], frames[frame].q[k]);
    frames.push_back(s);
  }
  for (int family = 0; family < 3; ++family) {
    for (int modulation = 1; modulation < 8; ++modulation) {
      if (!FindEvmReference(family, modulation - 1u) || (family == 1 && modulation == 1)) continue;
      for (const Samples& s : frames) {
        const double db = kFamilies[family](modulation - 1u, s.Count(), s.i.data(), s.q.data());
        const double pct = Analyse(family, modulation, s).evmPct;
        ASSERT_NEAR(pct, 100 * std::pow(10.0, -db / 20), 1e-9 * pct) << family << " " << modulation;
      }
    }
  }
}

TEST(AnalyseFrame, FamilyOneBpskCountsQInItsPercent) {
  Samples s;
  for (int k = 0; k < 8; ++k) s.Add(k % 2 ? 56 : 200, 128 + (k % 3) * 10);
  const FrameFigures f = Analyse(1, 1, s);
  EXPECT_NEAR(f.evmPct, 100 * std::sqrt((3 * 100 + 2 * 400) / 8.0 / 5184), 1e-12);
  EXPECT_EQ(EstimateEvm1(0, s.Count(), s.i.data(), s.q.data()), INFINITY);
}

// At level 1 a decision is the estimator's own choice; at any level, every point of the table
// drawn to that level is decided as itself, whatever its cell at level 1.
TEST(DecideSample, AtLevelOneIsTheEstimatorsChoiceAndAtAnyLevelFindsItsOwnPoints) {
  for (int family = 0; family < 3; ++family) {
    for (std::uint32_t type = 0; type < 7; ++type) {
      const EvmReference* r = FindEvmReference(family, type);
      if (!r) continue;
      for (int i = 0; i < 256; i += 3) {
        for (int q = 0; q < 256; q += 5) {
          const IdealPoint a = IdealPointOfSample(*r, i, q);
          const IdealPoint b = DecideSample(*r, 1.0, i, q).ideal;
          ASSERT_EQ(a.i, b.i) << family << " " << type << " (" << i << ", " << q << ")";
          ASSERT_EQ(a.q, b.q) << family << " " << type << " (" << i << ", " << q << ")";
        }
      }
      for (const double level : {0.5, 0.6, 0.8, 1.2, 1.5}) {
        for (const IdealPoint& p : IdealPoints(*r)) {
          const double i = 128 + level * (p.i - 128);
          const double q = 128 + level * (p.q - 128);
          const SampleDecision d = DecideSample(*r, level, i, q);
          EXPECT_EQ(d.ideal.i, p.i) << family << " " << type << " at " << level;
          EXPECT_EQ(d.ideal.q, p.q) << family << " " << type << " at " << level;
        }
      }
    }
  }
}

// Family 0's 16QAM at level 0.6: (186, 100) lies in the inner cell (160, 96) of the table,
// but drawn back to the table it is (224.7, 81.3), nearest to the outer point (224, 96).
TEST(DecideSample, GivesThePointAndTheErrorOfOneSample) {
  const EvmReference& r = *FindEvmReference(0, 4);
  EXPECT_EQ(IdealPointOfSample(r, 186, 100).i, 160.0);
  const SampleDecision d = DecideSample(r, 0.6, 186, 100);
  EXPECT_EQ(d.ideal.i, 224.0);
  EXPECT_EQ(d.ideal.q, 96.0);
  EXPECT_EQ(d.errorI, 186.0 - 224);
  EXPECT_EQ(d.errorQ, 100.0 - 96);
  EXPECT_DOUBLE_EQ(d.errorPct, 100 * std::sqrt((38.0 * 38 + 16) / 10240));
  EXPECT_DOUBLE_EQ(d.magnitudeErrorPct,
                   100 * (std::hypot(58.0, -28.0) / std::hypot(96.0, -32.0) - 1));
  EXPECT_NEAR(d.phaseErrorDeg, (std::atan2(-28.0, 58.0) - std::atan2(-32.0, 96.0)) * 180 / M_PI,
              1e-12);
  // A level that cannot be one is taken as 1; a sample at the centre has no angle.
  EXPECT_EQ(DecideSample(r, 0.0, 186, 100).ideal.i, 160.0);
  EXPECT_EQ(DecideSample(r, NAN, 186, 100).ideal.i, 160.0);
  EXPECT_EQ(DecideSample(r, 1.0, 128, 128).phaseErrorDeg, 0.0);
}

// The points of a 16QAM table drawn to 0.6 of their level: the level reads 0.6, every
// sample finds its own point, so the fit is exact and the length error is 40 % short.
TEST(AnalyseFrame, LevelOfAConstellationDrawnIn) {
  for (int family : {0, 1, 2}) {
    Samples s;
    for (const IdealPoint& p : IdealPoints(*FindEvmReference(family, 4))) {
      s.Add(128 + 0.6 * (p.i - 128), 128 + 0.6 * (p.q - 128));
    }
    const FrameFigures f = Analyse(family, 5, s);
    EXPECT_NEAR(f.level, 0.6, 1e-12) << family;
    EXPECT_NEAR(f.radialMeanPct, -40.0, 1e-9) << family;
    EXPECT_NEAR(f.radialRmsPct, 40.0, 1e-9) << family;
    EXPECT_NEAR(f.tangentialRmsDeg, 0.0, 1e-9) << family;
    EXPECT_NEAR(f.iErrorMean, 0.0, 1e-12) << family;
    ASSERT_TRUE(f.fitValid) << family;
    EXPECT_NEAR(f.gainImbalanceDb, 0.0, 1e-9) << family;
    EXPECT_NEAR(f.skewDeg, 0.0, 1e-9) << family;
  }
}

// The tangential and radial figures weigh each sample by its point's power: an inner point's
// angle counts a ninth of a corner's in 16QAM.
TEST(AnalyseFrame, TangentialAndRadialWeighTheSamplesByTheirPointsPower) {
  Samples s;
  s.Add(160, 160 + 2);  // inner point (32, 32), turned by atan(2 / 34) less 45 degrees
  s.Add(224, 224);      // corner (96, 96), on its point
  const FrameFigures f = Analyse(0, 5, s);
  const double angle = std::atan2(34.0, 32.0) - M_PI / 4;
  const double inner = 2 * 32.0 * 32;
  const double corner = 2 * 96.0 * 96;
  EXPECT_NEAR(f.tangentialRmsDeg, std::sqrt(inner * angle * angle / (inner + corner)) * 180 / M_PI,
              1e-12);
  EXPECT_NEAR(f.tangentialMeanDeg, inner * angle / (inner + corner) * 180 / M_PI, 1e-12);
  const double lengthError = std::hypot(32.0, 34.0) - std::sqrt(inner);
  EXPECT_NEAR(f.radialRmsPct, 100 * std::fabs(lengthError) / std::sqrt(inner + corner), 1e-12);
}

TEST(AnalyseFrame, OffsetStandardErrorIsTheSpreadOverTheRootOfTheSamplesOffTheRails) {
  FrameFigures f;
  f.count = 1024;
  f.clipped = 124;
  EXPECT_DOUBLE_EQ(OffsetStandardError(f, 6.0), 6.0 / 30);
  f.clipped = 1024;
  EXPECT_EQ(OffsetStandardError(f, 6.0), 0.0);
}

// The angle of one sample without the library's call, to within a couple of ulps of it in
// every quadrant and at the edges of its reductions.
TEST(FastAtan2, AgreesWithTheLibrary) {
  std::vector<double> values = {
      0.0,   -0.0,    1e-300, 0.41421356237309503, 0.41421356237309515, 1.0, 2.414213562373095,
      1e300, INFINITY};
  for (int k = 1; k <= 400; ++k) values.push_back(k * 0.0173 + std::sin(k) * 1e-3);
  for (const double a : values) {
    for (const double b : values) {
      for (const double sy : {1.0, -1.0}) {
        for (const double sx : {1.0, -1.0}) {
          const double y = sy * a;
          const double x = sx * b;
          const double want = std::atan2(y, x);
          ASSERT_NEAR(FastAtan2(y, x), want, 4e-16 * std::fabs(want) + 1e-300) << y << " " << x;
        }
      }
    }
  }
  EXPECT_TRUE(std::isnan(FastAtan2(NAN, 1.0)));
  EXPECT_TRUE(std::isnan(FastAtan2(1.0, NAN)));
}

}  // namespace
