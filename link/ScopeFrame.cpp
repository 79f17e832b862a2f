// Frame decoding and EVM statistics of the scope.
#include "display/CScope.h"
#include "link/FrameDecode.h"
#include "link/FrameNames.h"

#include <algorithm>

namespace {

// Pair by pair, the I value and then the Q value, each appended as by Add. Once the arrays have
// room (every frame after the first) one run takes all the pairs, and its loop does nothing
// but store the values and follow the extremes; in the first frame such runs alternate with
// the Adds that start or grow an array.
void AddSamples(const unsigned char* bytes, CDblArray& iSamples, CDblArray& qSamples) {
  int k = 0;
  while (k < kFramePairs) {
    const int run = std::min({kFramePairs - k, iSamples.Room(), qSamples.Room()});
    if (run == 0) {
      iSamples.Add(static_cast<double>(bytes[2 * k]));
      qSamples.Add(static_cast<double>(bytes[2 * k + 1]));
      ++k;
      continue;
    }
    CDblArray::Appender iRun(iSamples);
    CDblArray::Appender qRun(qSamples);
    for (const int end = k + run; k < end; ++k) {
      iRun.Add(static_cast<double>(bytes[2 * k]));
      qRun.Add(static_cast<double>(bytes[2 * k + 1]));
    }
  }
}

}  // namespace

void CScope::DecodeFrame(const unsigned char* bytes, int length) {
  AddSamples(bytes, iSamples, qSamples);

  formatCode = FrameFormatCode(bytes, length);
  if ((formatCode & 0xFF) == 0) return;
  evmDb = FrameEvmDb(formatCode, iSamples.GetValues(), qSamples.GetValues());

  if (statsEnabled == 0) return;
  AddToEvmStatistics(evmDb, &evmMinDb, &evmMaxDb, &evmAvgDb);
}

void CScope::EnableStats() {
  statsEnabled = 1;
  evmMinDb = evmDb;
  evmMaxDb = evmDb;
  evmAvgDb = evmDb;
}
