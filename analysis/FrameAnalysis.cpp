#include "analysis/FrameAnalysis.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kCentre = 128.0;
constexpr double kDegPerRad = 180.0 / M_PI;

// A folded level back on the side of the sample's coordinate; 0 and a level of 0 stay +.
double Unfold(double coordinate, double level) {
  return coordinate < 0.0 && level != 0.0 ? -level : level;
}

// The ideal point of a centred sample (x, y), centred too.
IdealPoint CentredIdeal(const EvmReference& r, double x, double y) {
  const FoldedChoice c = ChooseIdeal(r, std::fabs(x), std::fabs(y));
  const double foldedI = c.swapped ? c.vLevel : c.uFold + c.uLevel;
  const double foldedQ = c.swapped ? c.uLevel : c.vFold + c.vLevel;
  return {Unfold(x, foldedI), Unfold(y, foldedQ)};
}

// Running sums of one pass; the fit's normal equations are built from the last six.
struct Sums {
  double i = 0, q = 0, ii = 0, qq = 0;
  double e = 0, ideal = 0, maxE = -1;
  double eI = 0, eQ = 0, eII = 0, eQQ = 0;
  double tangential = 0, radial = 0, tangentialSum = 0, radialSum = 0;
  double xIx = 0, ixIx = 0, yIy = 0, yIx = 0, iyIy = 0, ixIy = 0;
  int peak = -1, clipped = 0;
};

double Spread(double sum, double sumSquares, int count) {
  const double mean = sum / count;
  const double variance = sumSquares / count - mean * mean;
  return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

void AddSample(const EvmReference& r, double x, double y, int k, Sums& s) {
  const IdealPoint p = CentredIdeal(r, x, y);
  const double ix = p.i;
  const double iy = p.q;
  const double dI = x - ix;
  const double dQ = y - iy;
  const double e = dI * dI + dQ * dQ;
  const double idealPower = ix * ix + iy * iy;
  s.e += e;
  s.ideal += idealPower;
  if (e > s.maxE) {
    s.maxE = e;
    s.peak = k;
  }
  s.eI += dI;
  s.eQ += dQ;
  s.eII += dI * dI;
  s.eQQ += dQ * dQ;
  if (x != 0.0 || y != 0.0) {
    const double angle = std::atan2(ix * y - iy * x, ix * x + iy * y) * kDegPerRad;
    const double idealLength = std::sqrt(idealPower);
    const double radial = (std::sqrt(x * x + y * y) - idealLength) / idealLength * 100.0;
    s.tangential += angle * angle;
    s.radial += radial * radial;
    s.tangentialSum += angle;
    s.radialSum += radial;
  }
  s.xIx += x * ix;
  s.ixIx += ix * ix;
  s.yIy += y * iy;
  s.yIx += y * ix;
  s.iyIy += iy * iy;
  s.ixIy += ix * iy;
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

}  // namespace

const EvmReference* FrameReference(int formatCode) {
  const int modulation = formatCode & 0xFF;
  if (modulation == 0) return nullptr;
  return FindEvmReference(EvmFamilyOfModel(formatCode >> 8),
                          static_cast<std::uint32_t>(modulation - 1));
}

IdealPoint IdealPointOfSample(const EvmReference& r, double i, double q) {
  const IdealPoint p = CentredIdeal(r, i - kCentre, q - kCentre);
  return {kCentre + p.i, kCentre + p.q};
}

FrameFigures AnalyseFrame(int formatCode, const double* iv, const double* qv, int count) {
  FrameFigures f;
  f.count = count;
  const EvmReference* r = FrameReference(formatCode);
  Sums s;
  for (int k = 0; k < count; ++k) {
    const double i = iv[k];
    const double q = qv[k];
    s.i += i;
    s.q += q;
    s.ii += i * i;
    s.qq += q * q;
    if (i <= 0.0 || i >= 255.0 || q <= 0.0 || q >= 255.0) ++s.clipped;
    if (r) AddSample(*r, i - kCentre, q - kCentre, k, s);
  }
  f.iOffset = s.i / count - kCentre;
  f.qOffset = s.q / count - kCentre;
  f.iSpread = Spread(s.i, s.ii, count);
  f.qSpread = Spread(s.q, s.qq, count);
  f.clipped = s.clipped;
  if (!r) return f;

  f.hasConstellation = true;
  f.power = r->power;
  f.evmPct = 100.0 * std::sqrt(s.e / count / r->power);
  f.merDb = s.e == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(s.ideal / s.e);
  f.peakEvmPct = 100.0 * std::sqrt(s.maxE / r->power);
  f.peakIndex = s.peak;
  f.tangentialRmsDeg = std::sqrt(s.tangential / count);
  f.radialRmsPct = std::sqrt(s.radial / count);
  f.tangentialMeanDeg = s.tangentialSum / count;
  f.radialMeanPct = s.radialSum / count;
  f.iErrorMean = s.eI / count;
  f.qErrorMean = s.eQ / count;
  f.iErrorSpread = Spread(s.eI, s.eII, count);
  f.qErrorSpread = Spread(s.eQ, s.eQQ, count);
  Fit(s, f);
  return f;
}
