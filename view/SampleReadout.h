#pragma once
// The readout of one sample of a frame, as a click on its marker asks for it: its index, its
// I and Q, the ideal point it was decided for and its error vector, in % of the reference's
// RMS level (as the EVM % is) and as an angle, and its phase error (the angle from the ideal
// point's direction to the sample's, seen from the centre).
#include "analysis/FrameAnalysis.h"

struct SampleReadout {
  int index = -1;
  double i = 0.0, q = 0.0;
  bool decided = false;  // the frame has a constellation; the figures below are set
  IdealPoint ideal{0.0, 0.0};
  double errorPct = 0.0;       // 100 |error| / sqrt(P)
  double errorDeg = 0.0;       // the error vector's direction, counter-clockwise from +I
  double phaseErrorDeg = 0.0;  // +: the sample lies counter-clockwise of its ideal point
};

// Sample k (0 <= k < count) of a frame of the given format code.
SampleReadout ReadSample(int formatCode, const double* iValues, const double* qValues, int count,
                         int k);
