/*
 * Turns one frame's figures into a single phrase. Clipping, offset, gain, skew, amplitude and
 * phase offset are each divided by their threshold into a score, which makes LSB, dB, degrees and
 * percent comparable, and Keep holds on to the highest score of at least 1. Phase noise has no
 * score: it is tried only when that contest leaves no winner.
 */
#include "analysis/Diagnosis.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double kClipShare = 0.01;
constexpr double kOffsetLsb = 1.0;
constexpr double kOffsetStandardErrors = 4.0;
constexpr double kGainDb = 0.5;
constexpr double kSkewDeg = 2.0;
constexpr double kAmplitudePct = 10.0;
constexpr double kPhaseOffsetDeg = 2.0;
constexpr double kPhaseDeg = 1.5;
constexpr double kPhaseNoiseRatio = 1.3;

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
  // On a tie the earlier call wins, and a NaN score is never kept. A skew of 3 degrees (1.5) beats
  // a gain imbalance of 0.6 dB (1.2).
  if (score >= 1.0 && score > best.score) best = {score, text};
}

// How far an axis's mean lies past what counts as an offset.
double OffsetScore(const FrameFigures& f, double mean, double spread) {
  // With a spread of 16 over 1024 samples the standard error is 0.5 and the limit 2, so a mean of
  // 3 scores 1.5. The 1 LSB floor also keeps the divisor above zero when the spread is 0.
  const double limit =
      std::fmax(kOffsetLsb, kOffsetStandardErrors * OffsetStandardError(f, spread));
  return std::fabs(mean) / limit;
}

void JudgeOffset(const FrameFigures& f, Finding& best) {
  const double iScore = OffsetScore(f, f.iErrorMean, f.iErrorSpread);
  const double qScore = OffsetScore(f, f.qErrorMean, f.qErrorSpread);
  std::string text;
  if (iScore >= 1.0) text = "DC offset on I: " + Short(f.iErrorMean, true) + " LSB";
  if (qScore >= 1.0) {
    text += text.empty() ? "DC offset on Q: " : ", on Q: ";
    text += Short(f.qErrorMean, true) + " LSB";
  }
  // The text names each axis past its limit; the worse one sets the score.
  Keep(best, std::fmax(iScore, qScore), text);
}

}  // namespace

std::string DiagnoseFrame(const FrameFigures& f) {
  // Also guards the division by count below.
  if (f.count <= 0) return "no samples";
  Finding best;
  const double clipShare = static_cast<double>(f.clipped) / f.count;
  Keep(best, clipShare / kClipShare,
       "clipping: " + Short(100.0 * clipShare) + " % of samples at the rails");
  if (f.hasConstellation) JudgeOffset(f, best);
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
  // RMS squared less mean squared is the variance: 2.5 RMS with a mean of 1.5 leaves 2 degrees of
  // jitter. Rounding can push the difference just below zero, hence the fmax before the root.
  const double jitterDeg = std::sqrt(std::fmax(
      0.0, f.tangentialRmsDeg * f.tangentialRmsDeg - f.tangentialMeanDeg * f.tangentialMeanDeg));
  if (jitterDeg >= kPhaseDeg && PhaseNoiseRatio(f) >= kPhaseNoiseRatio) {
    return "phase noise: errors mostly tangential, " + Short(f.tangentialRmsDeg) + "\u00b0 RMS";
  }
  return "noise only";
}

double PhaseNoiseRatio(const FrameFigures& f) {
  const double tangential =
      f.tangentialRmsDeg * f.tangentialRmsDeg - f.tangentialMeanDeg * f.tangentialMeanDeg;
  const double radial = f.radialRmsPct * f.radialRmsPct - f.radialMeanPct * f.radialMeanPct;
  if (!(tangential > 0.0)) return 0.0;
  if (!(radial > 0.0)) return std::numeric_limits<double>::infinity();
  // Degrees to a share of the length, and the radial error, relative to the table's points,
  // to one relative to the points at the frame's level, as the angle is.
  const double perDegree = M_PI / 180.0 * 100.0 * f.level;
  // At level 1 one degree is about 1.75 % of the length; the factor is squared because it scales a
  // variance.
  return tangential * perDegree * perDegree / radial;
}

std::string OffsetText(const FrameFigures& f, double mean, double spread) {
  if (!f.hasConstellation || f.count <= 0) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%+.2f \u00b1 %.2f", mean, OffsetStandardError(f, spread));
  return text;
}
