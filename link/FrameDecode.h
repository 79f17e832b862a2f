#pragma once
// What a frame's bytes say before any drawing: the format its trailer names and the EVM its
// model's estimator gives. The scope decodes with these, and so does the fleet collector,
// which has no scope.
#include "link/FrameNames.h"

// model * 256 + modulation from the trailer of a long frame (an index out of range read as
// 0); the short form is model 0, QPSK.
int FrameFormatCode(const unsigned char* bytes, int length);

// The EVM in dB of kFramePairs samples by the estimator of the format's model. Only for a
// modulation other than NONE; -1 when the model has no constellation for it.
double FrameEvmDb(int formatCode, const double* iValues, const double* qValues);

// The running statistics of the EVM while they are on: the figure of a decoded frame with a
// modulation enters them. Minimum and maximum take it by strict comparison, so an equal
// figure changes nothing; the mean moves by 2^-8 of its distance to the figure. The mean
// takes finite figures only, since a frame on its ideal points (+inf) would make it NaN for
// good; a mean seeded with +inf starts over from the first finite figure.
void AddToEvmStatistics(double evmDb, double* minDb, double* maxDb, double* meanDb);
