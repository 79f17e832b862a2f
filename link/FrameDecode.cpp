/*
 * Turns a frame's trailer into one format code, passes the samples to the estimator that code
 * selects, and folds a figure into running statistics. The functions share no state: the code from
 * the first is an argument of the second, and the caller holds the statistics.
 */
#include "link/FrameDecode.h"

#include <cmath>
#include <cstdint>

#include "quality/Evm.h"

const char* const ModelNames[kModelCount] = {"RDX-7310", "PTV-Mz", "PTV-380"};
const char* const ModulationNames[kModulationCount] = {"NONE", "BPSK",  "QPSK", "OQPSK",
                                                       "8PSK", "16QAM", "8QAM", "Big 8PSK"};

int FrameFormatCode(const unsigned char* bytes, int length) {
  if (length != kLongFrameBytes) return 2;
  int model = bytes[2048];
  int modulation = bytes[2049];
  if (model > 2) model = 0;
  if (modulation > 7) modulation = 0;
  // Model 2 with modulation 5 gives 517, which FrameEvmDb splits again by shift and mask.
  return model * 256 + modulation;
}

double FrameEvmDb(int formatCode, const double* iValues, const double* qValues) {
  const int model = formatCode >> 8;
  // The estimators number modulations from BPSK as 0, so QPSK, 2 in the code, goes in as 1; NONE
  // would wrap to 0xFFFFFFFF.
  const auto type = static_cast<std::uint32_t>((formatCode & 0xFF) - 1);
  if (model == 2) return EstimateEvm2(type, kFramePairs, iValues, qValues);
  if (model == 1) return EstimateEvm1(type, kFramePairs, iValues, qValues);
  return EstimateEvm0(type, kFramePairs, iValues, qValues);
}

void AddToEvmStatistics(double evmDb, double* minDb, double* maxDb, double* meanDb) {
  if (*minDb > evmDb) *minDb = evmDb;
  if (*maxDb < evmDb) *maxDb = evmDb;
  if (!std::isfinite(evmDb)) return;
  if (!std::isfinite(*meanDb)) {
    *meanDb = evmDb;
    return;
  }
  *meanDb = *meanDb - std::ldexp(1.0, -8) * (*meanDb - evmDb);
}
