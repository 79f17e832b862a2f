// The estimators' results, bit for bit, as they were before the constellations moved into
// their shared tables: the rules may be reorganised, but no sum may be added in another order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quality/Evm.h"

namespace {

using Estimator = double (*)(std::uint32_t, std::int32_t, const double*, const double*);
const Estimator kFamilies[3] = {EstimateEvm0, EstimateEvm1, EstimateEvm2};

// FNV-1a over the bytes of each result, in the order given.
struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void Add(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 8; ++k) {
      h ^= (bits >> (8 * k)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
};

// Every sample value of the byte range, 64 frames of 1024, each frame measured by every
// family and type, as one sample and as the whole frame: ties, folds and octant edges alike.
TEST(EvmBits, EverySampleValueByEveryRule) {
  Fnv hash;
  std::vector<double> iv(1024), qv(1024);
  for (int frame = 0; frame < 64; ++frame) {
    for (int k = 0; k < 1024; ++k) {
      const int v = frame * 1024 + k;
      iv[k] = v / 256;
      qv[k] = v % 256;
    }
    for (const Estimator estimate : kFamilies) {
      for (std::uint32_t type = 0; type < 7; ++type) {
        for (const std::int32_t count : {1, 1024})
          hash.Add(estimate(type, count, iv.data(), qv.data()));
      }
    }
  }
  EXPECT_EQ(hash.h, 0xab4c4874dc4f45ddull);
}

// The sample frames, noisy as a modem sends them: the long sums over 1024 samples.
TEST(EvmBits, SampleFrames) {
  const struct {
    const char* file;
    double evmDb;
  } cases[] = {
      {"ptv-380-16qam.bin", 0x1.8c37887035814p+4},    {"ptv-380-8psk.bin", 0x1.8f74571764accp+4},
      {"ptv-380-8qam.bin", 0x1.8d823b411a72ep+4},     {"ptv-380-bpsk.bin", 0x1.8edd4feba0ac1p+4},
      {"ptv-380-oqpsk.bin", 0x1.8f35c626c2ap+4},      {"ptv-380-qpsk.bin", 0x1.8eb3493dc073cp+4},
      {"ptv-mz-16qam.bin", 0x1.9018079b3a807p+4},     {"ptv-mz-8psk.bin", 0x1.8f5ed22e4279ep+4},
      {"ptv-mz-bpsk.bin", 0x1.8e336abaf723dp+4},      {"ptv-mz-oqpsk.bin", 0x1.8fdfe9bd51e56p+4},
      {"ptv-mz-qpsk.bin", 0x1.8fed4e3ddbe22p+4},      {"rdx-7310-16qam.bin", 0x1.914fb2432c857p+4},
      {"rdx-7310-8psk.bin", 0x1.8b7dac705f68ep+4},    {"rdx-7310-8qam.bin", 0x1.9188183643955p+4},
      {"rdx-7310-big8psk.bin", 0x1.8d60de2c09174p+4}, {"rdx-7310-bpsk.bin", 0x1.8dddf6f035d09p+4},
      {"rdx-7310-oqpsk.bin", 0x1.8e8a7b418cd2p+4},    {"rdx-7310-qpsk.bin", 0x1.905776890e47ap+4},
  };
  for (const auto& c : cases) {
    const std::string path = std::string(SAVRO_SOURCE_DIR) + "/tests/data/" + c.file;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    unsigned char bytes[2050];
    ASSERT_EQ(std::fread(bytes, 1, sizeof bytes, f), sizeof bytes) << path;
    std::fclose(f);
    std::vector<double> iv(1024), qv(1024);
    for (int k = 0; k < 1024; ++k) {
      iv[k] = bytes[2 * k];
      qv[k] = bytes[2 * k + 1];
    }
    const int family = bytes[2048];
    const std::uint32_t type = bytes[2049] - 1u;
    EXPECT_EQ(kFamilies[family](type, 1024, iv.data(), qv.data()), c.evmDb) << c.file;
  }
}

}  // namespace
