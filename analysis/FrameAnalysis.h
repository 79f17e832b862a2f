#pragma once
// The figures of one IQ frame beyond its EVM in dB: each sample is judged against the ideal
// point its family's estimator rule chooses (the same tables, the same ties), and from those
// decisions come the EVM in %, the modulation error ratio, the peak error, the gain imbalance
// and quadrature skew of a least-squares fit, the tangential and radial error, the I and Q
// offsets and the clipped samples. Pure functions: no state, no allocation.
#include <cstdint>

#include "quality/Constellations.h"

// The reference a frame is measured against: nullptr when its modulation is "NONE" or the
// model's family has no constellation for it. formatCode is model * 256 + modulation.
const EvmReference* FrameReference(int formatCode);

// The ideal point of one sample (raw values 0..255) in the same units: the folded choice of
// the rule unfolded into the sample's quadrant and half-quadrant, a coordinate of exactly 128
// unfolding to the positive side.
IdealPoint IdealPointOfSample(const EvmReference& r, double i, double q);

struct FrameFigures {
  int count = 0;
  // Every frame, also "NONE": the means less the centre, their spreads (standard
  // deviations, in LSB) and the samples with I or Q at 0 or 255.
  double iOffset = 0.0, qOffset = 0.0;
  double iSpread = 0.0, qSpread = 0.0;
  int clipped = 0;

  // The rest only when hasConstellation.
  bool hasConstellation = false;
  double power = 0.0;       // the estimator's reference power P
  double evmPct = 0.0;      // 100 sqrt(mean e / P), e the squared error of a sample
  double merDb = 0.0;       // 10 log10(sum of ideal power / sum e); +infinity when sum e = 0
  double peakEvmPct = 0.0;  // 100 sqrt(max e / P)
  int peakIndex = -1;       // the first sample where the peak occurs
  // Decision-directed least squares: I ~ gI * ideal I, Q ~ b * ideal Q + c * ideal I.
  bool fitValid = false;  // false when the ideal points do not span the plane
  double gainImbalanceDb = 0.0;
  double skewDeg = 0.0;
  double tangentialRmsDeg = 0.0;   // RMS of the angle between sample and ideal point
  double radialRmsPct = 0.0;       // RMS of the length error relative to the ideal point
  double tangentialMeanDeg = 0.0;  // their means, with their signs (+: counter-clockwise,
  double radialMeanPct = 0.0;      // longer)
  // The error vector's mean (in LSB) and spread on each axis.
  double iErrorMean = 0.0, qErrorMean = 0.0;
  double iErrorSpread = 0.0, qErrorSpread = 0.0;
};

// The figures of count samples (at least 1) of a frame of the given format code.
FrameFigures AnalyseFrame(int formatCode, const double* iValues, const double* qValues, int count);
