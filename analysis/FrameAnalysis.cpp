#include "analysis/FrameAnalysis.h"

#include <cmath>
#include <limits>

#include "analysis/FastAtan2.h"

namespace {

constexpr double kCentre = 128.0;
constexpr double kDegPerRad = 180.0 / M_PI;

inline bool Clipped(double i, double q) { return i <= 0.0 || i >= 255.0 || q <= 0.0 || q >= 255.0; }

// A folded level back on the side of the sample's coordinate; 0 and a level of 0 stay +.
inline double Unfold(double coordinate, double level) {
  return coordinate < 0.0 && level != 0.0 ? -level : level;
}

template <EvmRule R>
inline FoldedChoice Choose(const EvmReference& r, double aI, double aQ) {
  if constexpr (R == EvmRule::kLevels) {
    return evmrule::Levels(r, aI, aQ);
  } else if constexpr (R == EvmRule::kIOnly) {
    return evmrule::IOnly(r, aI, aQ);
  } else if constexpr (R == EvmRule::kPsk) {
    return evmrule::Psk(r, aI, aQ);
  } else if constexpr (R == EvmRule::kQam16) {
    return evmrule::Qam16(r, aI, aQ);
  } else {
    return evmrule::Qam8(r, aI, aQ);
  }
}

// Rules whose choice does not depend on the sample's length: the same at every level.
constexpr bool LevelFree(EvmRule rule) { return rule != EvmRule::kQam16 && rule != EvmRule::kQam8; }

// The ideal point of a centred sample (x, y), centred too, chosen for (x, y) * scale.
template <EvmRule R>
inline IdealPoint Decide(const EvmReference& r, double x, double y, double scale) {
  const FoldedChoice c = Choose<R>(r, std::fabs(x) * scale, std::fabs(y) * scale);
  const double foldedI = c.swapped ? c.vLevel : c.uFold + c.uLevel;
  const double foldedQ = c.swapped ? c.uLevel : c.vFold + c.vLevel;
  return {Unfold(x, foldedI), Unfold(y, foldedQ)};
}

IdealPoint DecideAny(const EvmReference& r, double x, double y, double scale) {
  switch (r.rule) {
    case EvmRule::kLevels:
      return Decide<EvmRule::kLevels>(r, x, y, scale);
    case EvmRule::kIOnly:
      return Decide<EvmRule::kIOnly>(r, x, y, scale);
    case EvmRule::kPsk:
      return Decide<EvmRule::kPsk>(r, x, y, scale);
    case EvmRule::kQam16:
      return Decide<EvmRule::kQam16>(r, x, y, scale);
    case EvmRule::kQam8:
      break;
  }
  return Decide<EvmRule::kQam8>(r, x, y, scale);
}

// What the pass over the frame gathers. Over every sample: the estimator's choices (the EVM,
// the MER, the peak) and the rails. Over the samples off the rails, against the points
// decided amplitude first: the error vector, the weighted angle and length error, the fit;
// for the rules whose points do not depend on the level also the level's sums (the samples'
// power on the axes the rule reads, and their fit to the points).
struct Sums {
  double e = 0, ideal = 0, maxE = -1;
  int peak = -1, clipped = 0, kept = 0;
  double power = 0, xp = 0, pp = 0;
  double eI = 0, eQ = 0, eII = 0, eQQ = 0;
  double weight = 0, tangential = 0, radial = 0, tangentialSum = 0, radialSum = 0;
  double xIx = 0, ixIx = 0, yIy = 0, yIx = 0, iyIy = 0, ixIy = 0;
};

// The level of samples of the given power (kept samples off the rails) whose least-squares
// fit to their points is xp / pp; the RMS level where the fit cannot say, 1 without samples.
double LevelOf(const EvmReference& r, double power, int kept, double xp, double pp) {
  if (kept == 0 || power <= 0.0) return 1.0;
  const double level = xp / pp;
  return pp > 0.0 && level > 0.0 && std::isfinite(level) ? level
                                                         : std::sqrt(power / kept / r.power);
}

inline double PowerOf(EvmRule rule, double x, double y) {
  return rule == EvmRule::kIOnly ? x * x : x * x + y * y;
}

// For the rules whose points depend on the level: the RMS level of the samples off the rails,
// refined once by their fit to the points chosen at it.
template <EvmRule R>
double RefinedLevel(const EvmReference& r, const double* iv, const double* qv, int count) {
  double power = 0.0;
  int kept = 0;
  for (int k = 0; k < count; ++k) {
    if (Clipped(iv[k], qv[k])) continue;
    ++kept;
    power += PowerOf(R, iv[k] - kCentre, qv[k] - kCentre);
  }
  if (kept == 0 || power <= 0.0) return 1.0;
  const double scale = 1.0 / std::sqrt(power / kept / r.power);
  double xp = 0.0;
  double pp = 0.0;
  for (int k = 0; k < count; ++k) {
    const double i = iv[k];
    const double q = qv[k];
    if (Clipped(i, q)) continue;
    const double x = i - kCentre;
    const double y = q - kCentre;
    const IdealPoint p = Decide<R>(r, x, y, scale);
    xp += x * p.i + y * p.q;
    pp += p.i * p.i + p.q * p.q;
  }
  return LevelOf(r, power, kept, xp, pp);
}

// The pass over the frame, the amplitude-first points chosen at `scale` (1 / level); for the
// rules whose points do not depend on the level they are the estimator's.
template <EvmRule R>
Sums Pass(const EvmReference& r, const double* iv, const double* qv, int count, double scale) {
  Sums s;
  for (int k = 0; k < count; ++k) {
    const double i = iv[k];
    const double q = qv[k];
    const double x = i - kCentre;
    const double y = q - kCentre;
    const IdealPoint nominal = Decide<R>(r, x, y, 1.0);
    {
      const double dI = x - nominal.i;
      const double dQ = y - nominal.q;
      const double e = dI * dI + dQ * dQ;
      s.e += e;
      s.ideal += nominal.i * nominal.i + nominal.q * nominal.q;
      if (e > s.maxE) {
        s.maxE = e;
        s.peak = k;
      }
    }
    if (Clipped(i, q)) {
      ++s.clipped;
      continue;
    }
    ++s.kept;
    const IdealPoint p = LevelFree(R) ? nominal : Decide<R>(r, x, y, scale);
    const double ix = p.i;
    const double iy = p.q;
    const double dI = x - ix;
    const double dQ = y - iy;
    const double idealPower = ix * ix + iy * iy;
    const double samplePower = x * x + y * y;
    if constexpr (LevelFree(R)) {
      s.power += PowerOf(R, x, y);
      s.xp += x * ix + y * iy;
      s.pp += idealPower;
    }
    s.eI += dI;
    s.eQ += dQ;
    s.eII += dI * dI;
    s.eQQ += dQ * dQ;
    s.weight += idealPower;
    if (samplePower != 0.0) {
      // Weighted by the ideal power: the angle squared times |p|^2, and the relative length
      // error squared times |p|^2, which is (|x| - |p|)^2.
      const double angle = FastAtan2(ix * y - iy * x, ix * x + iy * y);
      const double lengths = std::sqrt(samplePower * idealPower);
      s.tangential += idealPower * angle * angle;
      s.tangentialSum += idealPower * angle;
      s.radial += samplePower - 2.0 * lengths + idealPower;
      s.radialSum += lengths - idealPower;
    }
    s.xIx += x * ix;
    s.ixIx += ix * ix;
    s.yIy += y * iy;
    s.yIx += y * ix;
    s.iyIy += iy * iy;
    s.ixIy += ix * iy;
  }
  return s;
}

double Spread(double sum, double sumSquares, int count) {
  if (count <= 0) return 0.0;
  const double mean = sum / count;
  const double variance = sumSquares / count - mean * mean;
  return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

// gI = sum x ix / sum ix^2; (b, c) from the 2 x 2 normal equations of y ~ b iy + c ix.
void Fit(const Sums& s, FrameFigures& f) {
  const double det = s.iyIy * s.ixIx - s.ixIy * s.ixIy;
  if (s.ixIx == 0.0 || det <= 1e-9 * s.ixIx * s.iyIy) return;
  const double gI = s.xIx / s.ixIx;
  const double b = (s.yIy * s.ixIx - s.yIx * s.ixIy) / det;
  const double c = (s.iyIy * s.yIx - s.ixIy * s.yIy) / det;
  f.fitValid = true;
  f.skewDeg = std::atan2(c, b) * kDegPerRad;
  f.gainImbalanceDb = 20.0 * std::log10(gI / std::hypot(b, c));
}

template <EvmRule R>
void Analyse(const EvmReference& r, const double* iv, const double* qv, int count,
             FrameFigures& f) {
  const double level = LevelFree(R) ? 1.0 : RefinedLevel<R>(r, iv, qv, count);
  const Sums s = Pass<R>(r, iv, qv, count, 1.0 / level);
  f.clipped = s.clipped;
  f.hasConstellation = true;
  f.power = r.power;
  f.evmPct = 100.0 * std::sqrt(s.e / count / r.power);
  f.merDb = s.e == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(s.ideal / s.e);
  f.peakEvmPct = 100.0 * std::sqrt(s.maxE / r.power);
  f.peakIndex = s.peak;
  f.level = LevelFree(R) ? LevelOf(r, s.power, s.kept, s.xp, s.pp) : level;
  if (s.kept == 0) return;
  if (s.weight > 0.0) {
    f.tangentialRmsDeg = std::sqrt(s.tangential / s.weight) * kDegPerRad;
    f.tangentialMeanDeg = s.tangentialSum / s.weight * kDegPerRad;
    f.radialRmsPct = 100.0 * std::sqrt(std::fmax(0.0, s.radial / s.weight));
    f.radialMeanPct = 100.0 * s.radialSum / s.weight;
  }
  f.iErrorMean = s.eI / s.kept;
  f.qErrorMean = s.eQ / s.kept;
  f.iErrorSpread = Spread(s.eI, s.eII, s.kept);
  f.qErrorSpread = Spread(s.eQ, s.eQQ, s.kept);
  Fit(s, f);
}

int CountClipped(const double* iv, const double* qv, int count) {
  int clipped = 0;
  for (int k = 0; k < count; ++k) clipped += Clipped(iv[k], qv[k]) ? 1 : 0;
  return clipped;
}

}  // namespace

const EvmReference* FrameReference(int formatCode) {
  const int modulation = formatCode & 0xFF;
  if (modulation == 0) return nullptr;
  return FindEvmReference(EvmFamilyOfModel(formatCode >> 8),
                          static_cast<std::uint32_t>(modulation - 1));
}

IdealPoint IdealPointOfSample(const EvmReference& r, double i, double q) {
  const IdealPoint p = DecideAny(r, i - kCentre, q - kCentre, 1.0);
  return {kCentre + p.i, kCentre + p.q};
}

SampleDecision DecideSample(const EvmReference& r, double level, double i, double q) {
  const double x = i - kCentre;
  const double y = q - kCentre;
  const bool usable = level > 0.0 && std::isfinite(level);
  const IdealPoint p = DecideAny(r, x, y, usable ? 1.0 / level : 1.0);
  SampleDecision d;
  d.ideal = {kCentre + p.i, kCentre + p.q};
  d.errorI = x - p.i;
  d.errorQ = y - p.q;
  d.errorPct = 100.0 * std::sqrt((d.errorI * d.errorI + d.errorQ * d.errorQ) / r.power);
  const double idealLength = std::hypot(p.i, p.q);
  d.magnitudeErrorPct = 100.0 * (std::hypot(x, y) - idealLength) / idealLength;
  d.phaseErrorDeg = std::atan2(p.i * y - p.q * x, p.i * x + p.q * y) * kDegPerRad;
  return d;
}

FrameFigures AnalyseFrame(int formatCode, const double* iv, const double* qv, int count) {
  FrameFigures f;
  f.count = count;
  const EvmReference* r = FrameReference(formatCode);
  if (!r) {
    f.clipped = CountClipped(iv, qv, count);
    return f;
  }
  switch (r->rule) {
    case EvmRule::kLevels:
      Analyse<EvmRule::kLevels>(*r, iv, qv, count, f);
      break;
    case EvmRule::kIOnly:
      Analyse<EvmRule::kIOnly>(*r, iv, qv, count, f);
      break;
    case EvmRule::kPsk:
      Analyse<EvmRule::kPsk>(*r, iv, qv, count, f);
      break;
    case EvmRule::kQam16:
      Analyse<EvmRule::kQam16>(*r, iv, qv, count, f);
      break;
    case EvmRule::kQam8:
      Analyse<EvmRule::kQam8>(*r, iv, qv, count, f);
      break;
  }
  return f;
}

double OffsetStandardError(const FrameFigures& f, double spread) {
  const int kept = f.count - f.clipped;
  return kept > 0 ? spread / std::sqrt(static_cast<double>(kept)) : 0.0;
}
