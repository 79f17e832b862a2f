#pragma once
// A one-line diagnosis in plain words of what stands out in one frame's figures, such as
// "DC offset on I: +5.2 LSB" or "noise only". The thresholds, chosen so that a clean frame
// at 10 dB or better is called "noise only" (or clipping, where the noise itself puts 1 % of
// the samples at the rails, as it does to 16QAM at 12 dB):
//   clipping      at least 1 % of the samples with I or Q at 0 or 255;
//   DC offset     the mean error vector on an axis (against the ideal points decided amplitude
//                 first) of at least 1 LSB and at least four standard errors of that mean, so
//                 that the frame's own noise never calls it; a frame without a constellation
//                 has no offset (its plain mean is the symbols' as much as the offset's);
//   gain          an imbalance of at least 0.5 dB;
//   skew          at least 2 degrees;
//   amplitude     samples on average at least 10 % longer or shorter than their points;
//   phase offset  samples turned on average by at least 2 degrees from their points (what
//                 a skew looks like where the fit cannot tell, as for BPSK);
// of these, the one furthest past its threshold is named. Only when none is past it:
//   phase noise   the variance of the tangential error about its mean at least 1.3 times that
//                 of the radial error about its mean (PhaseNoiseRatio; noise alone makes them
//                 equal) and a tangential spread of at least 1.5 degrees RMS (below it the
//                 rounding to whole values, not the phase, sets the ratio). Clean frames give
//                 a ratio of 0.95 to 1.08 on average with a spread of at most 0.067, so 1.3
//                 lies more than 3 spreads above: measured on the synthesiser's frames (QPSK,
//                 8PSK and 16QAM of the three models, every SNR from 12 to 35 dB, 1000 frames
//                 each), 5 of 216 000 clean frames are called phase noise, never more than
//                 1 in 1000 of one type and SNR; 4 degrees RMS at 18 dB is found in 8996 of
//                 9000 frames and 2 degrees at 28 dB in all 9000 (2 degrees at 18 dB, a ratio
//                 of about 1.15, only in about 1 of 30).
// The figures rest on the samples' ideal points, so an impairment large enough to move
// samples past their decision boundaries, even at the frame's own level, can be named as
// another.
// Otherwise "noise only", or "no error: every sample on its ideal point", or, for a frame
// without a constellation, "no constellation to judge by".
#include <string>

#include "analysis/FrameAnalysis.h"

std::string DiagnoseFrame(const FrameFigures& figures);

// The variance of the tangential error about its mean over that of the radial error about its
// mean, both as shares of the ideal points' length at the frame's level: about 1 for noise
// alone, more where the phase jitters. 0 without tangential spread.
double PhaseNoiseRatio(const FrameFigures& figures);

// An offset (LSB) with its standard error, as the measurements show it: "+0.12 " then the
// plus-minus sign (U+00B1) and " 0.05"; "-" for a frame without a constellation.
std::string OffsetText(const FrameFigures& figures, double mean, double spread);
