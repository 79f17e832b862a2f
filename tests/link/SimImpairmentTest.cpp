// The simulated modem lays the impairments it is given over every frame it serves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "analysis/FrameAnalysis.h"

namespace {

// Fetches one frame from a fresh simulated modem and measures it. The frame is 1024 pairs of
// bytes, the first of each for iv and the second for qv, then a format code with its high byte
// first: bytes 1 and 5 give 1 * 256 + 5 = 261.
FrameFigures Served(const std::vector<std::string>& options) {
  Sim sim(options);
  TestConnection c(sim.address);
  std::string frame;
  EXPECT_TRUE(c.Get("savro:", &frame));
  EXPECT_EQ(frame.size(), 2050u);
  // A frame of another size has already failed the check above; this keeps the indexes below in
  // range all the same.
  frame.resize(2050);
  std::vector<double> iv(1024), qv(1024);
  for (int k = 0; k < 1024; ++k) {
    // Without the cast a byte of 200 would read as -56 where char is signed.
    iv[k] = static_cast<unsigned char>(frame[2 * k]);
    qv[k] = static_cast<unsigned char>(frame[2 * k + 1]);
  }
  const int format =
      static_cast<unsigned char>(frame[2048]) * 256 + static_cast<unsigned char>(frame[2049]);
  return AnalyseFrame(format, iv.data(), qv.data(), 1024);
}

TEST(SimImpairments, ServedFramesCarryThem) {
  const FrameFigures f =
      Served({"--model", "PTV-380", "--modulation", "16QAM", "--snr", "30", "--iq-offset", "6,-4",
              "--skew-deg", "5", "--gain-imbalance-db", "-1"});
  ASSERT_TRUE(f.fitValid);
  EXPECT_NEAR(f.iErrorMean, 6.0, 0.5);
  EXPECT_NEAR(f.qErrorMean, -4.0, 0.5);
  EXPECT_NEAR(f.skewDeg, 5.0, 0.5);
  EXPECT_NEAR(f.gainImbalanceDb, -1.0, 0.15);
  const FrameFigures clipped = Served({"--modulation", "QPSK", "--scale", "2.5"});
  EXPECT_GT(clipped.clipped, 1000);
}

}  // namespace
