#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "display/CScope.h"
#include "link/DecodeFrameBuffer.h"
#include "link/FrameNames.h"
#include "quality/Evm.h"

namespace {

std::vector<unsigned char> Frame(int length, unsigned char iByte, unsigned char qByte) {
  std::vector<unsigned char> f(length);
  for (int k = 0; k < 1024; ++k) {
    f[2 * k] = iByte;
    f[2 * k + 1] = qByte;
  }
  return f;
}

std::vector<unsigned char> LongFrame(unsigned char model, unsigned char modulation,
                                     unsigned char iByte = 190, unsigned char qByte = 190) {
  auto f = Frame(2050, iByte, qByte);
  f[2048] = model;
  f[2049] = modulation;
  return f;
}

class Decode : public ::testing::Test {
 protected:
  void DecodeInto(const std::vector<unsigned char>& f) {
    scope.iSamples.DeleteAll();
    scope.qSamples.DeleteAll();
    scope.DecodeFrame(f.data(), static_cast<int>(f.size()));
  }
  CScope scope{nullptr};
};

TEST_F(Decode, SamplesComeFromEvenAndOddBytes) {
  auto f = Frame(2048, 10, 200);
  f[2 * 7] = 11;
  f[2 * 7 + 1] = 201;
  DecodeInto(f);
  ASSERT_EQ(scope.iSamples.GetCount(), 1024);
  ASSERT_EQ(scope.qSamples.GetCount(), 1024);
  for (int k = 0; k < 1024; ++k) {
    EXPECT_EQ(scope.iSamples.At(k), k == 7 ? 11.0 : 10.0);
    EXPECT_EQ(scope.qSamples.At(k), k == 7 ? 201.0 : 200.0);
  }
}

TEST_F(Decode, TheShortFormIsModelZeroQpsk) {
  DecodeInto(Frame(2048, 190, 190));
  EXPECT_EQ(scope.formatCode, 2);
  EXPECT_NEAR(scope.evmDb, 30.1030, 5e-5);

  auto f2049 = Frame(2049, 190, 190);
  f2049[2048] = 2;  // a 2049th byte is ignored
  DecodeInto(f2049);
  EXPECT_EQ(scope.formatCode, 2);
  EXPECT_NEAR(scope.evmDb, 30.1030, 5e-5);
}

TEST_F(Decode, TheTrailerNamesModelAndModulation) {
  const struct {
    unsigned char model, modulation;
    int formatCode;
  } cases[] = {{1, 2, 258}, {5, 9, 0}, {2, 0, 512}, {3, 4, 4}, {1, 8, 256}, {2, 7, 519}};
  for (const auto& c : cases) {
    DecodeInto(LongFrame(c.model, c.modulation));
    EXPECT_EQ(scope.formatCode, c.formatCode) << int(c.model) << " " << int(c.modulation);
  }
  EXPECT_STREQ(ModelNames[1], "PTV-Mz");
  EXPECT_STREQ(ModulationNames[7], "Big 8PSK");
}

TEST_F(Decode, TheModelChoosesTheFamily) {
  // BPSK at (190, 255): family 1 has no Q term (17.1466 dB); families 0 and 2 add a_Q^2.
  const double iv[1] = {190}, qv[1] = {255};
  for (unsigned char model : {0, 1, 2}) {
    DecodeInto(LongFrame(model, 1, 190, 255));
    const double expected = model == 1   ? EstimateEvm1(0, 1, iv, qv)
                            : model == 2 ? EstimateEvm2(0, 1, iv, qv)
                                         : EstimateEvm0(0, 1, iv, qv);
    EXPECT_EQ(scope.evmDb, expected) << int(model);
  }
  DecodeInto(LongFrame(1, 6));  // PTV-Mz has no 8QAM
  EXPECT_EQ(scope.evmDb, -1.0);
}

TEST_F(Decode, NoneKeepsTheFiguresOfTheLastModulatedFrame) {
  DecodeInto(LongFrame(0, 2));
  const double before = scope.evmDb;
  scope.EnableStats();
  DecodeInto(LongFrame(2, 0, 1, 1));
  EXPECT_EQ(scope.formatCode, 512);
  EXPECT_EQ(scope.evmDb, before);
  EXPECT_EQ(scope.evmAvgDb, before);
  EXPECT_EQ(scope.iSamples.At(0), 1.0);
}

TEST_F(Decode, StatisticsTrackMinimumMaximumAndSmoothedMean) {
  scope.evmDb = 20.0;
  scope.EnableStats();
  EXPECT_EQ(scope.statsEnabled, 1);
  const double iv[1] = {190}, qv[1] = {128};
  const double evm = EstimateEvm0(0, 1, iv, qv);  // 30.1030
  DecodeInto(LongFrame(0, 1, 190, 128));
  EXPECT_EQ(scope.evmMinDb, 20.0);
  EXPECT_EQ(scope.evmMaxDb, evm);
  const double mean = 20.0 - (20.0 - evm) / 256.0;
  EXPECT_EQ(scope.evmAvgDb, mean);
  DecodeInto(LongFrame(0, 1, 190, 128));  // the same figure again: minimum and maximum stay
  EXPECT_EQ(scope.evmMinDb, 20.0);
  EXPECT_EQ(scope.evmMaxDb, evm);
  EXPECT_EQ(scope.evmAvgDb, mean - (mean - evm) / 256.0);

  DecodeInto(LongFrame(1, 6));  // -1 enters the statistics like any figure
  EXPECT_EQ(scope.evmMinDb, -1.0);
  EXPECT_EQ(scope.evmMaxDb, evm);

  scope.statsEnabled = 0;
  DecodeInto(LongFrame(0, 1, 190, 128));
  EXPECT_EQ(scope.evmMinDb, -1.0);
  scope.EnableStats();  // reseeds from the current figure
  EXPECT_EQ(scope.evmMinDb, evm);
  EXPECT_EQ(scope.evmMaxDb, evm);
  EXPECT_EQ(scope.evmAvgDb, evm);
}

// QPSK of model 0 with every sample at (192, 64) lies on its ideal point: +inf dB.
TEST_F(Decode, AnInfiniteFigureLeavesTheMeanFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const double iv[1] = {190}, qv[1] = {128};
  const double evm = EstimateEvm0(1, 1, iv, qv);
  ASSERT_TRUE(std::isfinite(evm));

  DecodeInto(LongFrame(0, 2, 190, 128));
  scope.EnableStats();
  DecodeInto(LongFrame(0, 2, 192, 64));
  EXPECT_EQ(scope.evmDb, inf);
  EXPECT_EQ(scope.evmMinDb, evm);
  EXPECT_EQ(scope.evmMaxDb, inf);
  EXPECT_EQ(scope.evmAvgDb, evm);  // the infinite figure does not enter the mean
  DecodeInto(LongFrame(0, 2, 190, 128));
  EXPECT_EQ(scope.evmAvgDb, evm);
  EXPECT_EQ(scope.evmMaxDb, inf);

  // Statistics enabled on a perfect frame: the mean starts from the first finite figure.
  DecodeInto(LongFrame(0, 2, 192, 64));
  scope.EnableStats();
  EXPECT_EQ(scope.evmAvgDb, inf);
  DecodeInto(LongFrame(0, 2, 192, 64));
  EXPECT_EQ(scope.evmAvgDb, inf);
  DecodeInto(LongFrame(0, 2, 190, 128));
  EXPECT_EQ(scope.evmAvgDb, evm);
  EXPECT_EQ(scope.evmMinDb, evm);
  EXPECT_EQ(scope.evmMaxDb, inf);
  DecodeInto(LongFrame(0, 2, 192, 64));
  EXPECT_EQ(scope.evmAvgDb, evm);
}

// A buffer from outside may have any length: one too short for a frame is turned away before
// a byte past its end is read (the buffers are exactly as long as said, so the address
// sanitizer sees any such read), and any other decodes as DecodeFrame does for its length.
TEST_F(Decode, ABufferOfAnyLengthIsCheckedBeforeItIsDecoded) {
  DecodeInto(LongFrame(1, 4, 100, 100));
  const int codeBefore = scope.formatCode;
  const double evmBefore = scope.evmDb;
  for (const std::size_t length : {0, 1, 2, 1024, 2047}) {
    std::vector<unsigned char> bytes(length, 7);
    EXPECT_FALSE(DecodeFrameBuffer(scope, bytes.data(), bytes.size())) << length;
    EXPECT_EQ(scope.formatCode, codeBefore) << length;
    EXPECT_EQ(scope.evmDb, evmBefore) << length;
    ASSERT_EQ(scope.iSamples.GetCount(), 1024) << length;
    EXPECT_EQ(scope.iSamples.At(0), 100.0) << length;
  }
  EXPECT_FALSE(DecodeFrameBuffer(scope, nullptr, 2050));

  CScope reference{nullptr};
  for (const std::size_t length : {2048, 2049, 2050, 2051, 8192}) {
    std::vector<unsigned char> bytes = LongFrame(2, 5, 60, 200);
    bytes.resize(length, 3);
    bytes[2 * 9] = 61;
    EXPECT_TRUE(DecodeFrameBuffer(scope, bytes.data(), bytes.size())) << length;
    reference.iSamples.DeleteAll();
    reference.qSamples.DeleteAll();
    reference.DecodeFrame(bytes.data(), static_cast<int>(length));
    EXPECT_EQ(scope.formatCode, reference.formatCode) << length;
    EXPECT_EQ(scope.formatCode, length == 2050 ? 2 * 256 + 5 : 2) << length;
    EXPECT_EQ(scope.evmDb, reference.evmDb) << length;
    ASSERT_EQ(scope.iSamples.GetCount(), 1024) << length;  // emptied first: one frame's worth
    EXPECT_EQ(scope.iSamples.At(9), 61.0) << length;
    EXPECT_EQ(scope.qSamples.At(9), 200.0) << length;
  }
}

}  // namespace
