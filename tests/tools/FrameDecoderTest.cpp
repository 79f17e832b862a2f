// The fleet's decoder has no scope, yet must print what the scope's decoding gives: every
// model and modulation of the sample frames, in a series with statistics, the short forms,
// and frames without a modulation (which leave the EVM and the statistics as they were).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "analysis/Diagnosis.h"
#include "analysis/FrameAnalysis.h"
#include "display/CScope.h"
#include "link/FrameNames.h"
#include "monitor/FrameDecoder.h"

namespace {

std::vector<std::string> SampleFrames() {
  std::vector<std::string> frames;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(SAVRO_SOURCE_DIR) + "/tests/data")) {
    if (entry.path().extension() == ".bin") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    frames.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return frames;
}

TEST(FrameDecoder, GivesTheScopesFiguresFrameByFrameWithStatistics) {
  std::vector<std::string> frames = SampleFrames();
  ASSERT_GE(frames.size(), 20u);
  // The short forms (model 0, QPSK) of one frame, too.
  frames.push_back(frames[3].substr(0, kShortFrameBytes));
  frames.push_back(frames[5].substr(0, kShortFrameBytes + 1));
  for (const bool stats : {false, true}) {
    CScope scope(nullptr);
    monitor::FrameDecoder decoder(stats);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(frames[k].data());
      const int length = static_cast<int>(frames[k].size());
      scope.iSamples.DeleteAll();
      scope.qSamples.DeleteAll();
      scope.DecodeFrame(bytes, length);
      if (stats && k == 0) scope.EnableStats();
      monitor::FrameRecord record;
      ASSERT_TRUE(decoder.Decode(bytes, frames[k].size(), &record));
      SCOPED_TRACE(k);
      EXPECT_EQ(record.model, ModelNames[scope.formatCode >> 8]);
      EXPECT_EQ(record.modulation, ModulationNames[scope.formatCode & 0xFF]);
      EXPECT_EQ(record.evmDb, scope.evmDb);
      EXPECT_EQ(record.haveStats, stats);
      if (stats) {
        EXPECT_EQ(record.evmMinDb, scope.evmMinDb);
        EXPECT_EQ(record.evmMaxDb, scope.evmMaxDb);
        EXPECT_EQ(record.evmMeanDb, scope.evmAvgDb);
      }
    }
  }
}

// A frame whose samples all lie on their ideal points has an infinite EVM: it may become the
// maximum, but the mean stays a finite figure, as the scope keeps it, and a series that
// starts on ideal points takes its mean from the first finite figure.
TEST(FrameDecoder, AFrameOnItsIdealPointsLeavesTheMeanAsTheScopeKeepsIt) {
  const auto qpsk = [](unsigned char iByte, unsigned char qByte) {
    std::string frame(kLongFrameBytes, '\0');
    for (int k = 0; k < kFramePairs; ++k) {
      frame[2 * k] = static_cast<char>(iByte);
      frame[2 * k + 1] = static_cast<char>(qByte);
    }
    frame[kLongFrameBytes - 1] = 2;  // model 0, QPSK
    return frame;
  };
  const std::string noisy = qpsk(190, 128);
  const std::string ideal = qpsk(192, 64);
  const std::vector<std::vector<std::string>> series = {
      {noisy, ideal, noisy, ideal, noisy},
      {ideal, ideal, noisy, ideal},
  };
  for (const auto& frames : series) {
    CScope scope(nullptr);
    monitor::FrameDecoder decoder(true);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      SCOPED_TRACE(k);
      const auto* bytes = reinterpret_cast<const unsigned char*>(frames[k].data());
      scope.iSamples.DeleteAll();
      scope.qSamples.DeleteAll();
      scope.DecodeFrame(bytes, kLongFrameBytes);
      if (k == 0) scope.EnableStats();
      monitor::FrameRecord record;
      ASSERT_TRUE(decoder.Decode(bytes, frames[k].size(), &record));
      EXPECT_FALSE(std::isnan(record.evmMeanDb));
      EXPECT_EQ(record.evmMinDb, scope.evmMinDb);
      EXPECT_EQ(record.evmMaxDb, scope.evmMaxDb);
      EXPECT_EQ(record.evmMeanDb, scope.evmAvgDb);
    }
    EXPECT_TRUE(std::isfinite(scope.evmAvgDb));
    EXPECT_TRUE(std::isinf(scope.evmMaxDb));
  }
}

TEST(FrameDecoder, RefusesBytesThatAreNoFrame) {
  monitor::FrameDecoder decoder(false);
  const std::string bytes(kLongFrameBytes + 1, '\x80');
  monitor::FrameRecord record;
  record.model = "untouched";
  for (const std::size_t length : {std::size_t{0}, std::size_t{2047}, std::size_t{2051}}) {
    EXPECT_FALSE(
        decoder.Decode(reinterpret_cast<const unsigned char*>(bytes.data()), length, &record));
  }
  EXPECT_EQ(record.model, "untouched");
}

// The fleet's figures are the analysis's, as the panel and savro-evm --metrics show them: the
// offsets (against the ideal points) with their standard errors, none without a constellation,
// and the diagnosis line they give.
TEST(FrameDecoder, FiguresAreTheAnalysissOwn) {
  for (const std::string& frame : SampleFrames()) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame.data());
    monitor::FrameRecord record;
    ASSERT_TRUE(monitor::FrameDecoder(false).Decode(bytes, frame.size(), &record));
    std::vector<double> iv(kFramePairs), qv(kFramePairs);
    for (int k = 0; k < kFramePairs; ++k) {
      iv[k] = bytes[2 * k];
      qv[k] = bytes[2 * k + 1];
    }
    const int format = frame.size() >= 2050u ? bytes[2048] * 256 + bytes[2049] : 2;
    const FrameFigures f = AnalyseFrame(format, iv.data(), qv.data(), kFramePairs);
    std::map<std::string, double> shown(record.figures.begin(), record.figures.end());
    SCOPED_TRACE(record.model + " " + record.modulation);
    EXPECT_EQ(record.diagnosis, DiagnoseFrame(f));
    EXPECT_FALSE(record.diagnosis.empty());
    EXPECT_EQ(shown.count("i_offset"), f.hasConstellation ? 1u : 0u);
    if (!f.hasConstellation) continue;
    EXPECT_EQ(shown["i_offset"], f.iErrorMean);
    EXPECT_EQ(shown["q_offset"], f.qErrorMean);
    EXPECT_EQ(shown["i_offset_se"], OffsetStandardError(f, f.iErrorSpread));
    EXPECT_EQ(shown["q_offset_se"], OffsetStandardError(f, f.qErrorSpread));
    EXPECT_EQ(shown["evm_pct"], f.evmPct);
  }
}

}
