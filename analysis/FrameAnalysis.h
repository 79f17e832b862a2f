#pragma once
// The figures of one IQ frame beyond its EVM in dB. Pure functions: no state, no allocation.
//
// Two sets of decisions stand behind them. The EVM in %, the MER and the peak error judge
// every sample against the ideal point its family's estimator rule chooses (the same tables,
// the same ties), so that they are one measurement with the EVM in dB. Everything else (the
// level, the I and Q offsets, the gain imbalance and skew of a least-squares fit, the
// tangential and radial error) is decided amplitude first: the frame's level is estimated
// (its RMS against the constellation's, refined once by a least-squares fit to the points
// that level decides), and each sample is given the table's point nearest to it once drawn
// back to the table's level, so that a frame far above or below its level still finds its
// own points. Those figures leave out the samples with I or Q at a rail (0 or 255), whose
// values are not what the demodulator saw.
#include <cstdint>

#include "quality/Constellations.h"

// The reference a frame is measured against: nullptr when its modulation is "NONE" or the
// model's family has no constellation for it. formatCode is model * 256 + modulation.
const EvmReference* FrameReference(int formatCode);

// The ideal point of one sample (raw values 0..255) in the same units: the folded choice of
// the rule unfolded into the sample's quadrant and half-quadrant, a coordinate of exactly 128
// unfolding to the positive side. The estimator's own choice: DecideSample at level 1.
IdealPoint IdealPointOfSample(const EvmReference& r, double i, double q);

// One sample judged at a level.
struct SampleDecision {
  IdealPoint ideal;     // the decided point of the table, in sample units
  double errorI = 0.0;  // the sample less that point, LSB
  double errorQ = 0.0;
  double errorPct = 0.0;           // 100 |error| / sqrt(P): the sample's own EVM
  double magnitudeErrorPct = 0.0;  // 100 (|sample| - |ideal|) / |ideal|, lengths from the centre
  double phaseErrorDeg = 0.0;      // the angle from the ideal point to the sample, +: counter-
                                   // clockwise; 0 for a sample at the centre
};

// The decision for one sample (raw values) of a frame at `level` (FrameFigures::level): the
// point of the table nearest to the sample drawn back to the table's level, that is the
// rule's choice for (sample - 128) / level, with the rule's ties. A level that is not above 0
// counts as 1.
SampleDecision DecideSample(const EvmReference& r, double level, double i, double q);

struct FrameFigures {
  int count = 0;
  int clipped = 0;  // samples with I or Q at 0 or 255

  // The rest only when hasConstellation.
  bool hasConstellation = false;
  double power = 0.0;  // the estimator's reference power P

  // Over every sample, against the estimator's choices:
  double evmPct = 0.0;      // 100 sqrt(mean e / P), e the squared error of a sample
  double merDb = 0.0;       // 10 log10(sum of ideal power / sum e); +infinity when sum e = 0
  double peakEvmPct = 0.0;  // 100 sqrt(max e / P)
  int peakIndex = -1;       // the first sample where the peak occurs

  // Over the samples off the rails, decided amplitude first (DecideSample at this level):
  double level = 1.0;  // the samples' amplitude against the table's: 1 on its points
  // Decision-directed least squares: I ~ gI * ideal I, Q ~ b * ideal Q + c * ideal I.
  bool fitValid = false;  // false when the ideal points do not span the plane
  double gainImbalanceDb = 0.0;
  double skewDeg = 0.0;
  // The angle between sample and ideal point, and the length error relative to the ideal
  // point, each weighted by the ideal point's power, so that they are the two parts of the
  // error relative to the constellation's RMS: RMS and mean, with their signs (+: counter-
  // clockwise, longer). A sample at the centre counts 0 in them.
  double tangentialRmsDeg = 0.0;
  double radialRmsPct = 0.0;
  double tangentialMeanDeg = 0.0;
  double radialMeanPct = 0.0;
  // The I and Q offsets: the mean error vector (sample less ideal point, LSB) on each axis,
  // and its spread (standard deviation); OffsetStandardError gives the mean's standard error.
  double iErrorMean = 0.0, qErrorMean = 0.0;
  double iErrorSpread = 0.0, qErrorSpread = 0.0;
};

// The figures of count samples (at least 1) of a frame of the given format code.
FrameFigures AnalyseFrame(int formatCode, const double* iValues, const double* qValues, int count);

// The standard error of an offset of the given spread: the spread over the square root of the
// number of samples the offsets are taken over (those off the rails); 0 when there are none.
double OffsetStandardError(const FrameFigures& f, double spread);
