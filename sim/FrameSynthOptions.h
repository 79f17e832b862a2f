#pragma once
// The impairment options that savro-makeframes and savro-modem-sim share, and their help.
#include "sim/FrameSynth.h"

// The lines of help for the options below, ready to go into a usage text.
#define SAVRO_IMPAIRMENT_HELP                                                          \
  "Impairments (each shows in its own figure of savro-evm --metrics):\n"               \
  "  --iq-offset I,Q         DC offset of I and Q in LSB, e.g. 5,-3\n"                 \
  "  --gain-imbalance-db G   I scaled by +G/2 dB, Q by -G/2 dB\n"                      \
  "  --skew-deg D            Q measured along an axis rotated toward I by D degrees\n" \
  "  --phase-noise-deg D     Gaussian phase error of each symbol, D degrees RMS\n"     \
  "  --scale F               amplitude times F; values past 0 and 255 clip\n"

// Takes name and its value into *impairments when name is one of the options above: *known
// tells whether it was, and the result whether the value was good (a finite number in the
// option's range). For other names it returns true with *known false.
bool ParseImpairmentOption(const char* name, const char* value, Impairments* impairments,
                           bool* known);
