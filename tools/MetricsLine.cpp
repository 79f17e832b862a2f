#include "tools/MetricsLine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "analysis/Diagnosis.h"
#include "analysis/FrameAnalysis.h"
#include "display/CScope.h"

const char kMetricsUsage[] =
    "      --metrics  add, after the EVM in dB: EVM % (RMS), MER dB, peak EVM %, peak\n"
    "                 index (the first sample with the largest error), I offset and Q\n"
    "                 offset (mean less 128, LSB), gain imbalance dB, skew degrees (a\n"
    "                 least-squares fit of the samples to their ideal points) and the\n"
    "                 count of samples with I or Q at 0 or 255; '-' where a field does\n"
    "               not apply (no constellation, or ideal points that do not span the\n"
    "               plane for the fit)\n"
    "  --diagnose   (implies --metrics) one more column: what stands out, in plain words.\n"
    "               Named, the one furthest past its threshold: clipping (1 % of the\n"
    "               samples at the rails), DC offset (the mean error on an axis of\n"
    "               1 LSB and 4 standard errors), gain imbalance (0.5 dB), skew (2\n"
    "               degrees), amplitude (a mean length error of 10 %), phase offset (a\n"
    "               mean turn of 2 degrees); else phase noise (a tangential error about\n"
    "               its mean of 1.5 degrees RMS and 1.5 times the radial error); else\n"
    "               \"noise only\"\n"
    "  --header     a first line with the column names\n";

namespace {

std::string Number(double v, const char* format) {
  if (std::isnan(v)) return "-";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

}  // namespace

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
      options.diagnose = options.metrics = true;
    } else {
      argv[kept++] = argv[k];
    }
  }
  for (; k < *argc; ++k) argv[kept++] = argv[k];
  *argc = kept;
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
  const bool c = f.hasConstellation;
  std::string line = "\t" + Number(c ? f.evmPct : none, "%.3f");
  line += "\t" + Number(c ? f.merDb : none, "%.2f");
  line += "\t" + Number(c ? f.peakEvmPct : none, "%.3f");
  line += "\t" + (c ? std::to_string(f.peakIndex) : std::string("-"));
  line += "\t" + Number(c ? f.iErrorMean : none, "%.3f");
  line += "\t" + Number(c ? f.qErrorMean : none, "%.3f");
  line += "\t" + Number(c ? OffsetStandardError(f, f.iErrorSpread) : none, "%.3f");
  line += "\t" + Number(c ? OffsetStandardError(f, f.qErrorSpread) : none, "%.3f");
  line += "\t" + Number(c && f.fitValid ? f.gainImbalanceDb : none, "%.3f");
  line += "\t" + Number(c && f.fitValid ? f.skewDeg : none, "%.3f");
  line += "\t" + std::to_string(f.clipped);
  if (options.diagnose) line += "\t" + DiagnoseFrame(f);
  return line;
}
