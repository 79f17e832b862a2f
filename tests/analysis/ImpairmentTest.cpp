// Each impairment of the frame synthesiser shows in its own figure of the analysis, and the
// others stay near what a clean frame gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/Diagnosis.h"
#include "analysis/FrameAnalysis.h"
#include "SynthFrames.h"
#include "sim/FrameSynth.h"

namespace {

FrameFigures Measure(int model, int modulation, const Impairments& m, double snrDb = 30.0) {
  return MeasureSynth(model, modulation, snrDb, m, 20091120);
}

TEST(Impairments, NoneLeaveTheFrameAsItWas) {
  unsigned char plain[2050], impaired[2050];
  FrameSynth(5).Make(2, 5, 20.0, plain);
  FrameSynth(5).Make(2, 5, 20.0, impaired, Impairments{});
  EXPECT_EQ(std::vector<unsigned char>(plain, plain + 2050),
            std::vector<unsigned char>(impaired, impaired + 2050));
}

// Frames at 30 dB, where the noise alone gives about 1.3 degrees of tangential error. Each
// impairment moves its own figure; the fit's figures stay near 0 for the others. The
// tolerances allow for the noise of one frame.
TEST(Impairments, EachShowsInItsOwnFigure) {
  const struct {
    const char* what;
    int model, modulation;
    Impairments impairments;
    double iError, qError, gainDb, skewDeg, tangentialDeg;
  } cases[] = {
      {"clean QPSK", 0, 2, {}, 0, 0, 0, 0, 1.3},
      {"offset", 0, 2, {.iOffset = 5, .qOffset = -3}, 5, -3, 0, 0, NAN},
      {"offset 16QAM", 2, 5, {.iOffset = -4, .qOffset = 2}, -4, 2, 0, 0, NAN},
      {"gain", 0, 2, {.gainImbalanceDb = 1.5}, 0, 0, 1.5, 0, NAN},
      {"gain 8PSK", 1, 4, {.gainImbalanceDb = -1}, 0, 0, -1, 0, NAN},
      {"skew", 0, 2, {.skewDeg = 4}, 0, 0, 0, 4, NAN},
      {"skew 16QAM", 2, 5, {.skewDeg = 4}, 0, 0, 0, 4, NAN},
      {"skew 8QAM", 2, 6, {.skewDeg = -3}, 0, 0, 0, -3, NAN},
      {"phase", 0, 2, {.phaseNoiseDeg = 3}, 0, 0, 0, 0, std::hypot(3.0, 1.3)},
      {"phase 8PSK", 1, 4, {.phaseNoiseDeg = 3}, 0, 0, 0, 0, std::hypot(3.0, 1.3)},
  };
  for (const auto& c : cases) {
    const FrameFigures f = Measure(c.model, c.modulation, c.impairments);
    ASSERT_TRUE(f.fitValid) << c.what;
    EXPECT_NEAR(f.iErrorMean, c.iError, 0.4) << c.what;
    EXPECT_NEAR(f.qErrorMean, c.qError, 0.4) << c.what;
    EXPECT_NEAR(f.gainImbalanceDb, c.gainDb, 0.1) << c.what;
    EXPECT_NEAR(f.skewDeg, c.skewDeg, 0.4) << c.what;
    if (!std::isnan(c.tangentialDeg)) {
      EXPECT_NEAR(f.tangentialRmsDeg, c.tangentialDeg, 0.3) << c.what;
    }
  }
  // Phase noise turns the points and leaves their lengths alone.
  const FrameFigures clean = Measure(0, 2, {});
  EXPECT_NEAR(Measure(0, 2, {.phaseNoiseDeg = 3}).radialRmsPct, clean.radialRmsPct, 0.3);
}

// 16QAM's outer levels lie at +-96 around the centre: a scale of 1.4 puts them past the
// rails, 0.8 draws every point in by a fifth.
TEST(Impairments, ScaleClipsAtTheRailsOrShrinksTheConstellation) {
  Impairments louder;
  louder.scale = 1.4;
  const FrameFigures up = Measure(0, 5, louder);
  EXPECT_GT(up.clipped, 300);
  EXPECT_EQ(Measure(0, 5, {}).clipped, 0);

  Impairments quieter;
  quieter.scale = 0.8;
  const FrameFigures down = Measure(0, 2, quieter);
  EXPECT_EQ(down.clipped, 0);
  EXPECT_NEAR(down.radialRmsPct, 20.0, 1.5);
  EXPECT_NEAR(down.gainImbalanceDb, 0.0, 0.1);
}

// A frame without a modulation has no ideal points to measure an offset against (its plain
// means are the symbols' as much as the offset's), so none is named.
TEST(Impairments, AFrameWithoutModulationNamesNoOffset) {
  Impairments offset;
  offset.iOffset = 40;
  const FrameFigures none = Measure(1, 0, offset);
  EXPECT_FALSE(none.hasConstellation);
  EXPECT_EQ(DiagnoseFrame(none), "no constellation to judge by");
}

// The estimator of model 1's BPSK reads I alone, and the synthesiser puts all the noise there:
// Q stays on the centre, and the MER (which takes Q in) reads the SNR asked for.
TEST(Impairments, BpskOfTheIOnlyFamilyCarriesItsNoiseOnI) {
  for (const double snrDb : {15.0, 25.0}) {
    for (const Impairments& m : {Impairments{}, Impairments{.iOffset = 2}}) {
      unsigned char frame[2050];
      FrameSynth(20091120).Make(1, 1, snrDb, frame, m);
      for (int k = 0; k < 1024; ++k) ASSERT_EQ(frame[2 * k + 1], 128) << snrDb << " " << k;
    }
    EXPECT_NEAR(Measure(1, 1, {}, snrDb).merDb, snrDb, 0.6) << snrDb;
  }
}

}  // namespace
