/*
 * Fills in the readout in stages: the raw values first, then, if the format code has a reference,
 * the decided point and the error and phase figures measured from it.
 */
#include "view/SampleReadout.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kCentre = 128.0;
constexpr double kDegrees = 180.0 / std::numbers::pi;

// The ideal point the analysis decides for sample k of the frame: at the frame's level, as its
// offsets and impairments are decided.
IdealPoint DecidedPoint(int formatCode, const EvmReference& reference, const double* iValues,
                        const double* qValues, int count, int k) {
  // The level depends on the whole frame, so each readout of a decided sample analyses the frame
  // again.
  const double level = AnalyseFrame(formatCode, iValues, qValues, count).level;
  return DecideSample(reference, level, iValues[k], qValues[k]).ideal;
}

// An angle in degrees folded into -180..180.
double Folded(double degrees) {
  while (degrees > 180.0) degrees -= 360.0;
  while (degrees <= -180.0) degrees += 360.0;
  return degrees;
}

}  // namespace

SampleReadout ReadSample(int formatCode, const double* iValues, const double* qValues, int count,
                         int k) {
  SampleReadout readout;
  if (k < 0 || k >= count) return readout;
  readout.index = k;
  readout.i = iValues[k];
  readout.q = qValues[k];
  const EvmReference* reference = FrameReference(formatCode);
  if (!reference) return readout;
  readout.decided = true;
  readout.ideal = DecidedPoint(formatCode, *reference, iValues, qValues, count, k);
  const double ei = readout.i - readout.ideal.i;
  const double eq = readout.q - readout.ideal.q;
  // An error of (3, 4) with a power of 2500 gives 100 * 5 / 50 = 10 %.
  readout.errorPct = 100.0 * std::hypot(ei, eq) / std::sqrt(reference->power);
  readout.errorDeg = ei == 0.0 && eq == 0.0 ? 0.0 : std::atan2(eq, ei) * kDegrees;
  const double sampleAngle = std::atan2(readout.q - kCentre, readout.i - kCentre);
  const double idealAngle = std::atan2(readout.ideal.q - kCentre, readout.ideal.i - kCentre);
  // A sample at 170 degrees with its ideal point at -170 differs by 340, which folds to -20.
  readout.phaseErrorDeg = Folded((sampleAngle - idealAngle) * kDegrees);
  return readout;
}
