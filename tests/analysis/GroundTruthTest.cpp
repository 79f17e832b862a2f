// The figures against what the synthesiser put into its frames, over many frames of fixed
// seeds: the offsets, the level and phase noise as a technician reads them, and clean frames
// that raise no alarm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "SynthFrames.h"
#include "analysis/Diagnosis.h"

namespace {

struct Type {
  int model, modulation;
};

constexpr int kModels = 3;
constexpr int kModulations = 8;

std::string Name(Type t) {
  return "model " + std::to_string(t.model) + " modulation " + std::to_string(t.modulation);
}

std::vector<Type> WithConstellation() {
  std::vector<Type> types;
  for (int model = 0; model < kModels; ++model) {
    for (int modulation = 1; modulation < kModulations; ++modulation) {
      if (FrameReference(model * 256 + modulation)) types.push_back({model, modulation});
    }
  }
  return types;
}

// QPSK, 8PSK and 16QAM of every model: the types phase noise is looked for on.
std::vector<Type> PhaseTypes() {
  std::vector<Type> types;
  for (int model = 0; model < kModels; ++model) {
    for (const int modulation : {2, 4, 5}) types.push_back({model, modulation});
  }
  return types;
}

bool NamesPhaseNoise(const FrameFigures& f) {
  return DiagnoseFrame(f).rfind("phase noise:", 0) == 0;
}

constexpr unsigned kFrames = 20;

TEST(GroundTruth, OffsetsAreThoseInjectedInEveryFrame) {
  for (const Type t : WithConstellation()) {
    for (unsigned seed = 1; seed <= kFrames; ++seed) {
      const FrameFigures f =
          MeasureSynth(t.model, t.modulation, 30.0, {.iOffset = 5, .qOffset = -3}, seed);
      EXPECT_NEAR(f.iErrorMean, 5.0, 0.3) << Name(t) << " seed " << seed;
      EXPECT_NEAR(f.qErrorMean, -3.0, 0.3) << Name(t) << " seed " << seed;
      const double iError = OffsetStandardError(f, f.iErrorSpread);
      EXPECT_GT(iError, 0.0) << Name(t);
      EXPECT_LT(iError, 0.1) << Name(t);  // about 1.5 LSB of noise over 32
      EXPECT_EQ(DiagnoseFrame(f).rfind("DC offset on I: +", 0), 0u) << Name(t);
    }
  }
}

// The raw means read 5 to 6 LSB here from the symbols alone.
TEST(GroundTruth, NoOffsetInNoisyQpsk) {
  for (int model = 0; model < kModels; ++model) {
    double iSum = 0.0;
    double qSum = 0.0;
    for (unsigned seed = 1; seed <= kFrames; ++seed) {
      const FrameFigures f = MeasureSynth(model, 2, 12.0, {}, seed);
      EXPECT_LE(std::fabs(f.iErrorMean), 2.0) << model << " seed " << seed;
      EXPECT_LE(std::fabs(f.qErrorMean), 2.0) << model << " seed " << seed;
      iSum += f.iErrorMean;
      qSum += f.qErrorMean;
    }
    EXPECT_LE(std::fabs(iSum / kFrames), 0.5) << model;
    EXPECT_LE(std::fabs(qSum / kFrames), 0.5) << model;
  }
}

// From half to one and a half times the table's level, wherever under 1 % of the samples
// clip: the level, the mean length and the diagnosis read the scale within 5 % of it.
TEST(GroundTruth, LevelIsReadFromHalfToOneAndAHalf) {
  for (const Type t : WithConstellation()) {
    int scales = 0;
    for (int tenths = 5; tenths <= 15; ++tenths) {
      const double scale = tenths / 10.0;
      const FrameFigures f = MeasureSynth(t.model, t.modulation, 25.0, {.scale = scale}, 7);
      if (f.clipped * 100 >= f.count) continue;
      ++scales;
      const std::string what = Name(t) + " at " + std::to_string(scale);
      EXPECT_NEAR(f.level / scale, 1.0, 0.05) << what;
      EXPECT_NEAR((1.0 + f.radialMeanPct / 100.0) / scale, 1.0, 0.05) << what;
      if (std::fabs(scale - 1.0) < 0.15) continue;
      const std::string diagnosis = DiagnoseFrame(f);
      double pct = 0.0;
      char direction[8] = "";
      ASSERT_EQ(std::sscanf(diagnosis.c_str(), "amplitude %lf %% %7s", &pct, direction), 2)
          << what << ": " << diagnosis;
      EXPECT_STREQ(direction, scale < 1.0 ? "low" : "high") << what;
      const double read = scale < 1.0 ? 1.0 - pct / 100.0 : 1.0 + pct / 100.0;
      EXPECT_NEAR(read / scale, 1.0, 0.05) << what << ": " << diagnosis;
    }
    EXPECT_GE(scales, 6) << Name(t);
  }
}

// 16QAM well off its level: the outer points would fall into inner cells of the table.
TEST(GroundTruth, SixteenQamFarOffItsLevel) {
  for (int model = 0; model < kModels; ++model) {
    for (const double scale : {0.6, 1.2}) {
      for (unsigned seed = 1; seed <= kFrames; ++seed) {
        const FrameFigures f = MeasureSynth(model, 5, 25.0, {.scale = scale}, seed);
        EXPECT_NEAR(f.level / scale, 1.0, 0.05) << model << " " << scale << " seed " << seed;
        const std::string expected = scale < 1.0 ? " % low" : " % high";
        const std::string diagnosis = DiagnoseFrame(f);
        EXPECT_NE(diagnosis.find(expected), std::string::npos) << model << " " << diagnosis;
      }
    }
  }
}

TEST(GroundTruth, PhaseNoiseIsFound) {
  const struct { double deg, snrDb; } cases[] = {{4.0, 18.0}, {2.0, 28.0}};
  for (const Type t : PhaseTypes()) {
    for (const auto& c : cases) {
      unsigned found = 0;
      for (unsigned seed = 1; seed <= kFrames; ++seed) {
        found += NamesPhaseNoise(
                     MeasureSynth(t.model, t.modulation, c.snrDb, {.phaseNoiseDeg = c.deg}, seed))
                     ? 1
                     : 0;
      }
      EXPECT_GE(found, 18u) << Name(t) << " " << c.deg << " degrees at " << c.snrDb << " dB";
    }
  }
}

// At most one false alarm in 100 clean frames at any SNR; clipping is no false alarm where
// the noise really puts 1 % of the samples at the rails.
TEST(GroundTruth, CleanFramesRaiseNoAlarm) {
  for (const Type t : PhaseTypes()) {
    for (int snrDb = 12; snrDb <= 35; ++snrDb) {
      unsigned phase = 0;
      unsigned other = 0;
      for (unsigned seed = 1001; seed <= 1100; ++seed) {
        const FrameFigures f = MeasureSynth(t.model, t.modulation, snrDb, {}, seed);
        const std::string diagnosis = DiagnoseFrame(f);
        if (NamesPhaseNoise(f)) {
          ++phase;
        } else if (diagnosis != "noise only" &&
                   !(diagnosis.rfind("clipping:", 0) == 0 && f.clipped * 100 >= f.count)) {
          ++other;
        }
      }
      EXPECT_LE(phase, 1u) << Name(t) << " at " << snrDb << " dB";
      EXPECT_LE(other, 1u) << Name(t) << " at " << snrDb << " dB";
    }
  }
}

}  // namespace
