#include "analysis/Diagnosis.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kClipShare = 0.01;
constexpr double kOffsetLsb = 1.0;
constexpr double kOffsetStandardErrors = 4.0;
constexpr double kGainDb = 0.5;
constexpr double kSkewDeg = 2.0;
constexpr double kAmplitudePct = 10.0;
constexpr double kPhaseOffsetDeg = 2.0;
constexpr double kPhaseDeg = 1.5;
constexpr double kTangentialOverRadial = 1.5;

// One decimal, without a trailing ".0": 4 -> "4", 3.14 -> "3.1"; with a sign when asked.
std::string Short(double v, bool sign = false) {
  char text[32];
  std::snprintf(text, sizeof text, sign ? "%+.1f" : "%.1f", v);
  std::string s = text;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

struct Finding {
  double score = 0.0;  // how far past its threshold: 1 is at it
  std::string text;
};

void Keep(Finding& best, double score, const std::string& text) {
  if (score >= 1.0 && score > best.score) best = {score, text};
}

// How far an axis's mean lies past what counts as an offset.
double OffsetScore(double mean, double spread, int count) {
  const double limit = std::fmax(kOffsetLsb, kOffsetStandardErrors * spread / std::sqrt(count));
  return std::fabs(mean) / limit;
}

void JudgeOffset(const FrameFigures& f, Finding& best) {
  const double iMean = f.hasConstellation ? f.iErrorMean : f.iOffset;
  const double qMean = f.hasConstellation ? f.qErrorMean : f.qOffset;
  const double iScore =
      OffsetScore(iMean, f.hasConstellation ? f.iErrorSpread : f.iSpread, f.count);
  const double qScore =
      OffsetScore(qMean, f.hasConstellation ? f.qErrorSpread : f.qSpread, f.count);
  std::string text;
  if (iScore >= 1.0) text = "DC offset on I: " + Short(iMean, true) + " LSB";
  if (qScore >= 1.0) {
    text += text.empty() ? "DC offset on Q: " : ", on Q: ";
    text += Short(qMean, true) + " LSB";
  }
  Keep(best, std::fmax(iScore, qScore), text);
}

}  // namespace

std::string DiagnoseFrame(const FrameFigures& f) {
  if (f.count <= 0) return "no samples";
  Finding best;
  const double clipShare = static_cast<double>(f.clipped) / f.count;
  Keep(best, clipShare / kClipShare,
       "clipping: " + Short(100.0 * clipShare) + " % of samples at the rails");
  JudgeOffset(f, best);
  if (f.hasConstellation && f.fitValid) {
    Keep(best, std::fabs(f.gainImbalanceDb) / kGainDb,
         "gain imbalance " + Short(f.gainImbalanceDb) + " dB");
    Keep(best, std::fabs(f.skewDeg) / kSkewDeg, "skew " + Short(f.skewDeg) + "\u00b0");
  }
  if (f.hasConstellation) {
    Keep(best, std::fabs(f.radialMeanPct) / kAmplitudePct,
         "amplitude " + Short(std::fabs(f.radialMeanPct)) + " % " +
             (f.radialMeanPct < 0 ? "low" : "high"));
    Keep(best, std::fabs(f.tangentialMeanDeg) / kPhaseOffsetDeg,
         "phase offset " + Short(f.tangentialMeanDeg) + "\u00b0");
  }
  if (best.score >= 1.0) return best.text;
  if (!f.hasConstellation) return "no constellation to judge by";
  if (f.evmPct == 0.0) return "no error: every sample on its ideal point";
  const double jitterDeg = std::sqrt(std::fmax(
      0.0, f.tangentialRmsDeg * f.tangentialRmsDeg - f.tangentialMeanDeg * f.tangentialMeanDeg));
  const double jitterPct = jitterDeg * M_PI / 180.0 * 100.0;
  if (jitterDeg >= kPhaseDeg && jitterPct >= kTangentialOverRadial * f.radialRmsPct) {
    return "phase noise: errors mostly tangential, " + Short(f.tangentialRmsDeg) + "\u00b0 RMS";
  }
  return "noise only";
}
