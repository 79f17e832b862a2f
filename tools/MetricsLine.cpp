/*
 * Turns three command-line options into extra tab-separated columns behind a frame line.
 * TakeMetricsOptions has to run before cli::TakeOperands, which refuses options it does not know.
 * The MetricsOptions it returns then steer both MetricsHeader and MetricsFields, so the two must
 * list the same columns in the same order. The figures come from AnalyseFrame, run on the samples
 * the scope holds after decoding.
 */
#include "tools/MetricsLine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "analysis/Diagnosis.h"
#include "analysis/FrameAnalysis.h"
#include "display/CScope.h"

const char kMetricsUsage[] =
    "      --metrics  add, after the EVM in dB: EVM % (RMS), MER dB, peak EVM % and peak\n"
    "                 index (the first sample with the largest error), against the\n"
    "                 estimator's ideal points; then, over the samples off the rails and\n"
    "                 against the ideal points decided once the frame's level is known\n"
    "                 (its RMS against the constellation's, refined by a least-squares\n"
    "                 fit): the I offset and Q offset (the mean error vector, LSB) and\n"
    "                 their standard errors, gain imbalance dB and skew degrees (a\n"
    "                 least-squares fit of the samples to their points); and the count\n"
    "                 of samples with I or Q at 0 or 255. '-' where a field does not\n"
    "                 apply (no constellation, or ideal points that do not span the\n"
    "                 plane for the fit). Earlier versions printed the plain means less\n"
    "                 128 as the offsets, which move with the symbols sent\n"
    "      --diagnose\n"
    "                 (implies --metrics) one more column: what stands out, in plain\n"
    "                 words. Named, the one furthest past its threshold: clipping (1 %\n"
    "                 of the samples at the rails), DC offset (an offset of 1 LSB and 4\n"
    "                 standard errors), gain imbalance (0.5 dB), skew (2 degrees),\n"
    "                 amplitude (a mean length error of 10 %), phase offset (a mean\n"
    "                 turn of 2 degrees); else phase noise (a tangential error of 1.5\n"
    "                 degrees RMS about its mean, its variance at least 1.3 times the\n"
    "                 radial error's at the frame's level); else \"noise only\"\n"
    "      --header   a first line with the column names\n";

namespace {

// NaN is the mark for a field that does not apply, so it is tested first and becomes "-".
std::string Number(double v, const char* format) {
  if (std::isnan(v)) return "-";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

}  // namespace

// Compacts argv in place: kept is the next slot to write and never passes k, so no argument is
// overwritten before it is read. With {prog, --metrics, a, --, --header} the result is {prog, a,
// --, --header} and *argc is 4.
MetricsOptions TakeMetricsOptions(int* argc, char** argv) {
  MetricsOptions options;
  int kept = 1;
  int k = 1;
  for (; k < *argc && std::strcmp(argv[k], "--") != 0; ++k) {
    if (std::strcmp(argv[k], "--metrics") == 0) {
      options.metrics = true;
    } else if (std::strcmp(argv[k], "--header") == 0) {
      options.header = true;
    } else if (std::strcmp(argv[k], "--diagnose") == 0) {
      // Sets metrics as well, because MetricsFields returns early without it and the diagnosis
      // column would be named in the header but missing from the lines.
      options.diagnose = options.metrics = true;
    } else {
      argv[kept++] = argv[k];
    }
  }
  // Copies the "--" itself too, so that TakeOperands still sees where the options end and takes a
  // later "--header" as a file name.
  for (; k < *argc; ++k) argv[kept++] = argv[k];
  *argc = kept;
  // Keeps the array ended by a null pointer, as main receives it, after entries were taken out.
  argv[kept] = nullptr;
  return options;
}

std::string MetricsHeader(const MetricsOptions& options) {
  std::string header = "path\tmodel\tmodulation\tevm_db";
  if (options.metrics) {
    header +=
        "\tevm_pct\tmer_db\tpeak_evm_pct\tpeak_index\ti_offset\tq_offset\ti_offset_se"
        "\tq_offset_se\tgain_imbalance_db\tskew_deg\tclipped";
  }
  if (options.diagnose) header += "\tdiagnosis";
  return header;
}

std::string MetricsFields(const CScope& scope, const MetricsOptions& options) {
  if (!options.metrics) return "";
  const FrameFigures f = AnalyseFrame(scope.formatCode, scope.iSamples.GetValues(),
                                      scope.qSamples.GetValues(), scope.iSamples.GetCount());
  const double none = std::numeric_limits<double>::quiet_NaN();
  // Without a constellation each figure measured against ideal points is replaced by NaN, and so
  // printed as "-".
  const bool c = f.hasConstellation;
  std::string line = "\t" + Number(c ? f.evmPct : none, "%.3f");
  line += "\t" + Number(c ? f.merDb : none, "%.2f");
  line += "\t" + Number(c ? f.peakEvmPct : none, "%.3f");
  // The index is a whole number and has no NaN, so its "-" is chosen here and not in Number.
  line += "\t" + (c ? std::to_string(f.peakIndex) : std::string("-"));
  line += "\t" + Number(c ? f.iErrorMean : none, "%.3f");
  line += "\t" + Number(c ? f.qErrorMean : none, "%.3f");
  line += "\t" + Number(c ? OffsetStandardError(f, f.iErrorSpread) : none, "%.3f");
  line += "\t" + Number(c ? OffsetStandardError(f, f.qErrorSpread) : none, "%.3f");
  // The fit's two figures need a valid fit as well as a constellation.
  line += "\t" + Number(c && f.fitValid ? f.gainImbalanceDb : none, "%.3f");
  line += "\t" + Number(c && f.fitValid ? f.skewDeg : none, "%.3f");
  // The clipped count needs no ideal points, so it is printed for every frame.
  line += "\t" + std::to_string(f.clipped);
  if (options.diagnose) line += "\t" + DiagnoseFrame(f);
  return line;
}
