// Frame decoding with the estimators, from a buffer of the input's own length (so that the
// address sanitizer sees any read past it). The first input byte also chooses whether the
// statistics run. A decoded frame must hold the buffer's first 1024 pairs, a format code of a
// known model and modulation, and figures the statistics keep in order; a buffer too short
// for a frame must leave the scope untouched.
#include <cmath>
#include <cstring>
#include <vector>

#include "display/CScope.h"
#include "fuzz/FuzzSupport.h"
#include "link/DecodeFrameBuffer.h"
#include "link/FrameNames.h"

namespace {

CScope& Scope() {
  static CScope scope(nullptr);
  return scope;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CScope& scope = Scope();
  // A frame of earlier figures, so that a failed decode has something to keep.
  std::vector<unsigned char> earlier(kLongFrameBytes, 100);
  earlier[2048] = 1;
  earlier[2049] = 4;
  scope.statsEnabled = 0;
  FUZZ_CHECK(DecodeFrameBuffer(scope, earlier.data(), earlier.size()));
  if (size > 0 && (data[0] & 1) != 0) scope.EnableStats();
  const int codeBefore = scope.formatCode;
  const double evmBefore = scope.evmDb;

  // An exact copy: libFuzzer's own buffer may be followed by bytes of its own.
  std::vector<unsigned char> bytes(data, data + size);
  const bool decoded = DecodeFrameBuffer(scope, bytes.data(), bytes.size());
  if (size < static_cast<std::size_t>(kShortFrameBytes)) {
    FUZZ_CHECK(!decoded);
    FUZZ_CHECK(scope.formatCode == codeBefore);
    FUZZ_CHECK(scope.iSamples.GetCount() == kFramePairs && scope.iSamples.At(0) == 100.0);
    FUZZ_CHECK(std::memcmp(&scope.evmDb, &evmBefore, sizeof evmBefore) == 0);
    return 0;
  }
  FUZZ_CHECK(decoded);
  FUZZ_CHECK(scope.iSamples.GetCount() == kFramePairs && scope.qSamples.GetCount() == kFramePairs);
  for (int k = 0; k < kFramePairs; ++k) {
    FUZZ_CHECK(scope.iSamples.At(k) == bytes[2 * k] && scope.qSamples.At(k) == bytes[2 * k + 1]);
  }
  const int model = scope.formatCode >> 8;
  const int modulation = scope.formatCode & 0xFF;
  FUZZ_CHECK(model >= 0 && model < kModelCount && modulation >= 0 && modulation < kModulationCount);
  if (size != static_cast<std::size_t>(kLongFrameBytes)) FUZZ_CHECK(scope.formatCode == 2);
  if (modulation == 0) {
    FUZZ_CHECK(std::memcmp(&scope.evmDb, &evmBefore, sizeof evmBefore) == 0);
  } else {
    // An estimate is a level in dB or the -1 of a constellation the family does not have.
    FUZZ_CHECK(!std::isnan(scope.evmDb));
  }
  if (scope.statsEnabled != 0 && std::isfinite(scope.evmDb)) {
    FUZZ_CHECK(scope.evmMinDb <= scope.evmDb && scope.evmDb <= scope.evmMaxDb);
    FUZZ_CHECK(scope.evmMinDb <= scope.evmAvgDb && scope.evmAvgDb <= scope.evmMaxDb);
  }
  return 0;
}
