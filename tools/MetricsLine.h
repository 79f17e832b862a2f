#pragma once
// The figures that savro-evm --metrics prints after the four fields of a frame line, tab
// separated: EVM % (%.3f), MER dB (%.2f, "inf"), peak EVM % (%.3f), peak index, I offset
// (%.3f), Q offset (%.3f), their standard errors (%.3f), gain imbalance dB (%.3f), skew
// degrees (%.3f), clipped count, and with --diagnose a one-line diagnosis. "-" stands for a
// field that does not apply: the figures of the constellation (the offsets among them) for a
// frame without one, the fit's when it is degenerate.
#include <string>

class CScope;

struct MetricsOptions {
  bool metrics = false;
  bool header = false;
  bool diagnose = false;  // implies metrics
};

// The help lines of the options below, for the tool's list of options.
extern const char kMetricsUsage[];

// Takes --metrics, --header and --diagnose out of argv (up to a "--"), closing the gaps, and
// returns what they ask for.
MetricsOptions TakeMetricsOptions(int* argc, char** argv);

// The column names of the lines the options give, tab separated, without a line break.
std::string MetricsHeader(const MetricsOptions& options);

// What the options add after the frame line of the scope's latest frame: "" or a tab and the
// fields above.
std::string MetricsFields(const CScope& scope, const MetricsOptions& options);
