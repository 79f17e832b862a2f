#include "analysis/Diagnosis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The figures of a clean frame of 1024 samples at about 25 dB.
FrameFigures Clean() {
  FrameFigures f;
  f.count = 1024;
  f.hasConstellation = true;
  f.fitValid = true;
  f.evmPct = 5.6;
  f.iErrorSpread = f.qErrorSpread = 5;  // four standard errors: 0.625 LSB
  f.tangentialRmsDeg = 2.3;
  f.radialRmsPct = 4.0;
  return f;
}

TEST(DiagnoseFrame, NamesWhatStandsOut) {
  const struct {
    const char* what;
    void (*change)(FrameFigures&);
    const char* diagnosis;
  } cases[] = {
      {"clean", [](FrameFigures&) {}, "noise only"},
      {"offset on I", [](FrameFigures& f) { f.iErrorMean = 5.2; }, "DC offset on I: +5.2 LSB"},
      {"offset on Q", [](FrameFigures& f) { f.qErrorMean = -3; }, "DC offset on Q: -3 LSB"},
      {"both", [](FrameFigures& f) { f.iErrorMean = 2, f.qErrorMean = -1.5; },
       "DC offset on I: +2 LSB, on Q: -1.5 LSB"},
      {"below 1 LSB", [](FrameFigures& f) { f.iErrorMean = 0.9; }, "noise only"},
      {"within the noise", [](FrameFigures& f) { f.iErrorMean = 1.9, f.iErrorSpread = 16; },
       "noise only"},  // four standard errors are 2 LSB
      {"gain", [](FrameFigures& f) { f.gainImbalanceDb = 1.4; }, "gain imbalance 1.4 dB"},
      {"gain below", [](FrameFigures& f) { f.gainImbalanceDb = -0.49; }, "noise only"},
      {"skew", [](FrameFigures& f) { f.skewDeg = 4.04; }, "skew 4\u00b0"},
      {"fit degenerate", [](FrameFigures& f) { f.fitValid = false, f.skewDeg = 9; }, "noise only"},
      {"clipping", [](FrameFigures& f) { f.clipped = 31; },
       "clipping: 3 % of samples at the rails"},
      {"few clipped", [](FrameFigures& f) { f.clipped = 10; }, "noise only"},
      {"amplitude", [](FrameFigures& f) { f.radialMeanPct = -20; }, "amplitude 20 % low"},
      {"phase offset", [](FrameFigures& f) { f.tangentialMeanDeg = 4, f.tangentialRmsDeg = 4.6; },
       "phase offset 4\u00b0"},
      {"phase noise", [](FrameFigures& f) { f.tangentialRmsDeg = 3.1, f.radialRmsPct = 3; },
       "phase noise: errors mostly tangential, 3.1\u00b0 RMS"},
      {"tangential like radial",
       [](FrameFigures& f) { f.tangentialRmsDeg = 3.1, f.radialRmsPct = 5; }, "noise only"},
      // At half the table's level the same noise turns a sample twice as far as it moves
      // its length relative to the table's point.
      {"tangential like radial at half the level",
       [](FrameFigures& f) { f.level = 0.5, f.tangentialRmsDeg = 4.6, f.radialRmsPct = 4; },
       "noise only"},
      {"phase noise at half the level",
       [](FrameFigures& f) { f.level = 0.5, f.tangentialRmsDeg = 6.2, f.radialRmsPct = 3; },
       "phase noise: errors mostly tangential, 6.2\u00b0 RMS"},
      {"too little to tell from rounding",
       [](FrameFigures& f) { f.tangentialRmsDeg = 1.4, f.radialRmsPct = 0.5; }, "noise only"},
      {"the spreads about their means",
       [](FrameFigures& f) {
         f.tangentialRmsDeg = 3.1, f.tangentialMeanDeg = 1.9;  // 2.45 about the mean
         f.radialRmsPct = 4, f.radialMeanPct = -3;             // 2.65 about the mean
       },
       "phase noise: errors mostly tangential, 3.1\u00b0 RMS"},
      {"the furthest past its threshold",
       [](FrameFigures& f) {
         f.gainImbalanceDb = 1.4;  // 2.8 times 0.5 dB
         f.skewDeg = 6.0;          // 3 times 2 degrees
         f.iErrorMean = 2.0;       // 2 times 1 LSB
       },
       "skew 6\u00b0"},
      {"impairment before phase noise",
       [](FrameFigures& f) { f.tangentialRmsDeg = 6, f.gainImbalanceDb = 0.6; },
       "gain imbalance 0.6 dB"},
      {"no error", [](FrameFigures& f) { f.evmPct = 0, f.tangentialRmsDeg = f.radialRmsPct = 0; },
       "no error: every sample on its ideal point"},
  };
  for (const auto& c : cases) {
    FrameFigures f = Clean();
    c.change(f);
    EXPECT_EQ(DiagnoseFrame(f), c.diagnosis) << c.what;
  }
}

// Without a constellation there are no ideal points to measure offsets against: only
// clipping can be told.
TEST(DiagnoseFrame, FrameWithoutConstellation) {
  FrameFigures f;
  f.count = 1024;
  f.iErrorMean = 9.5;
  f.iErrorSpread = 1;
  f.gainImbalanceDb = 3;
  EXPECT_EQ(DiagnoseFrame(f), "no constellation to judge by");
  f.clipped = 400;
  EXPECT_EQ(DiagnoseFrame(f), "clipping: 39.1 % of samples at the rails");
}

// The offsets as the measurements show them: with the standard error of the samples off the
// rails, and none without a constellation.
TEST(OffsetText, ShowsTheMeanWithItsStandardError) {
  FrameFigures f = Clean();
  f.clipped = 124;  // 900 samples left: standard error spread / 30
  EXPECT_EQ(OffsetText(f, 0.124, 1.5), "+0.12 \u00b1 0.05");
  EXPECT_EQ(OffsetText(f, -3.0, 30.3), "-3.00 \u00b1 1.01");
  f.hasConstellation = false;
  EXPECT_EQ(OffsetText(f, 0.124, 1.5), "-");
}

TEST(PhaseNoiseRatio, IsTheTangentialOverTheRadialVarianceAtTheLevel) {
  FrameFigures f = Clean();
  const double tangential = 2.3 * M_PI / 180 * 100;
  EXPECT_NEAR(PhaseNoiseRatio(f), tangential * tangential / 16, 1e-12);
  f.level = 0.5;
  EXPECT_NEAR(PhaseNoiseRatio(f), tangential * tangential / 64, 1e-12);
  f.radialRmsPct = 0;
  EXPECT_EQ(PhaseNoiseRatio(f), INFINITY);
  f.tangentialRmsDeg = 0;
  EXPECT_EQ(PhaseNoiseRatio(f), 0.0);
}

}  // namespace
