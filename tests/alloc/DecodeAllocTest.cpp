// Counts heap allocations made on this thread while frames are decoded.
#include <gtest/gtest.h>

#include "display/CScope.h"
#include "link/FrameNames.h"
#include "sim/FrameSynth.h"
#include "tests/CountingNew.h"

namespace {

TEST(DecodeAllocations, OnlyTheFirstFrameGrowsTheArrays) {
  CScope scope(nullptr);
  scope.EnableStats();
  FrameSynth synth(3);
  unsigned char frame[kLongFrameBytes];
  synth.Make(0, 2, 25.0, frame);

  // Read after Make, so that whatever the synthesiser allocates stays out of the count.
  const long beforeFirst = allocationCount;
  scope.DecodeFrame(frame, kLongFrameBytes);
  EXPECT_EQ(allocationCount - beforeFirst, 2 * 11) << "eleven growths of each array";

  // The same scope serves every format, so the arrays grown by the first frame must suffice for
  // all of them.
  for (int model = 0; model < kModelCount; ++model) {
    for (int modulation = 0; modulation < kModulationCount; ++modulation) {
      synth.Make(model, modulation, 20.0, frame);
      // Taken before the arrays are emptied: DeleteAll has to keep their storage, or DecodeFrame
      // would grow them again and the count would rise.
      const long before = allocationCount;
      scope.iSamples.DeleteAll();
      scope.qSamples.DeleteAll();
      scope.DecodeFrame(frame, kLongFrameBytes);
      EXPECT_EQ(allocationCount, before) << model << " " << modulation;
    }
  }
}

}  // namespace
