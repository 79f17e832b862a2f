#pragma once
// A one-line diagnosis in plain words of what stands out in one frame's figures, such as
// "DC offset on I: +5.2 LSB" or "noise only". The thresholds, chosen so that a clean frame
// at 10 dB or better is called "noise only":
//   clipping      at least 1 % of the samples with I or Q at 0 or 255;
//   DC offset     the mean error vector on an axis (the mean less 128 when the frame has no
//                 constellation) of at least 1 LSB and at least four standard errors of that
//                 mean, so that the frame's own noise and the symbols' imbalance never call it;
//   gain          an imbalance of at least 0.5 dB;
//   skew          at least 2 degrees;
//   amplitude     samples on average at least 10 % longer or shorter than their points;
//   phase offset  samples turned on average by at least 2 degrees from their points (what
//                 a skew looks like where the fit cannot tell, as for BPSK);
// of these, the one furthest past its threshold is named. Only when none is past it:
//   phase noise   a tangential error that, less its mean, is at least 1.5 degrees RMS and, in
//                 radians, at least 1.5 times the radial error (noise alone makes the two
//                 about equal).
// The figures rest on the samples' ideal points, so an impairment large enough to move
// samples past their decision boundaries can be named as another.
// Otherwise "noise only", or "no error: every sample on its ideal point", or, for a frame
// without a constellation, "no constellation to judge by".
#include <string>

#include "analysis/FrameAnalysis.h"

std::string DiagnoseFrame(const FrameFigures& figures);

// The variance of the tangential error about its mean over that of the radial error about its
// mean, both as shares of the ideal points' length at the frame's level: about 1 for noise
// alone, more where the phase jitters. 0 without tangential spread.
double PhaseNoiseRatio(const FrameFigures& figures);

// An offset (LSB) with its standard error, as the measurements show it: "+0.12 \u00b1 0.05";
// "-" for a frame without a constellation.
std::string OffsetText(const FrameFigures& figures, double mean, double spread);
