#include "quality/Evm.h"

#include <cmath>

namespace {

const double kTan = std::tan(0.39269875);

struct Folded {
  double aI, aQ;
};

inline Folded Fold(double i, double q) { return {std::fabs(i - 128.0), std::fabs(q - 128.0)}; }

inline double Sq(double d) { return d * d; }

inline double Finish(double sum, std::int32_t count, double power) {
  return -10.0 * std::log10(sum / static_cast<double>(count) / power);
}

// Each rule adds the term of the first coordinate and then that of the second, as two
// separate additions to the running sum.

double SumLevels(std::int32_t count, const double* iv, const double* qv, double levelI,
                 double levelQ) {
  double s = 0.0;
  for (std::int32_t k = 0; k < count; ++k) {
    const Folded f = Fold(iv[k], qv[k]);
    s += Sq(f.aI - levelI);
    s += Sq(f.aQ - levelQ);
  }
  return s;
}

// BPSK of family 1: the I term alone; Q is never read.
double SumIOnly(std::int32_t count, const double* iv, double levelI) {
  double s = 0.0;
  for (std::int32_t k = 0; k < count; ++k) s += Sq(std::fabs(iv[k] - 128.0) - levelI);
  return s;
}

double SumPsk(std::int32_t count, const double* iv, const double* qv, double bigLevel,
              double smallLevel) {
  double s = 0.0;
  for (std::int32_t k = 0; k < count; ++k) {
    const Folded f = Fold(iv[k], qv[k]);
    const double big = f.aQ <= f.aI ? f.aI : f.aQ;
    const double small = f.aQ <= f.aI ? f.aQ : f.aI;
    s += Sq(big - bigLevel);
    s += Sq(small - smallLevel);
  }
  return s;
}

double SumQam16(std::int32_t count, const double* iv, const double* qv, double h) {
  const double half = h / 2.0;
  double s = 0.0;
  for (std::int32_t k = 0; k < count; ++k) {
    const Folded f = Fold(iv[k], qv[k]);
    const double fi = f.aI > h ? f.aI - h : f.aI;
    const double fq = f.aQ > h ? f.aQ - h : f.aQ;
    s += Sq(fi - half);
    s += Sq(fq - half);
  }
  return s;
}

// Ideal points in folded coordinates: inner (L, 0), upper (L, 2L), outer (3L, 0).
double SumQam8(std::int32_t count, const double* iv, const double* qv, double L) {
  double s = 0.0;
  for (std::int32_t k = 0; k < count; ++k) {
    const Folded f = Fold(iv[k], qv[k]);
    double levelI;
    double levelQ;
    if (f.aI > 2.0 * L && f.aQ > L) {
      if (f.aQ > f.aI - L) {
        levelI = L;
        levelQ = 2.0 * L;
      } else {
        levelI = 3.0 * L;
        levelQ = 0.0;
      }
    } else {
      levelI = f.aI <= 2.0 * L ? L : 3.0 * L;
      levelQ = f.aQ > L ? 2.0 * L : 0.0;
    }
    s += Sq(f.aI - levelI);
    s += Sq(f.aQ - levelQ);
  }
  return s;
}

double PskPower(double p) { return p * p * (kTan * kTan + 1.0); }

}  // namespace

double PhaseShiftTangent() { return kTan; }

double EstimateEvm0(std::uint32_t type, std::int32_t count, const double* iv, const double* qv) {
  switch (type) {
    case 0:
      return Finish(SumLevels(count, iv, qv, 64.0, 0.0), count, 4096.0);
    case 1:
    case 2:
      return Finish(SumLevels(count, iv, qv, 64.0, 64.0), count, 8192.0);
    case 3:
      return Finish(SumPsk(count, iv, qv, 64.0, 64.0 * kTan), count, 4096.0 * (kTan * kTan + 1.0));
    case 4:
      return Finish(SumQam16(count, iv, qv, 64.0), count, 10240.0);
    case 5:
      return Finish(SumQam8(count, iv, qv, 32.0), count, 5120.0);
    case 6:
      return Finish(SumPsk(count, iv, qv, 32.0 / kTan, 32.0), count, PskPower(32.0 / kTan));
    default:
      return -1.0;
  }
}

double EstimateEvm1(std::uint32_t type, std::int32_t count, const double* iv, const double* qv) {
  switch (type) {
    case 0:
      return Finish(SumIOnly(count, iv, 72.0), count, 5184.0);
    case 1:
    case 2:
      return Finish(SumLevels(count, iv, qv, 64.0, 64.0), count, 8192.0);
    case 3:
      return Finish(SumPsk(count, iv, qv, 88.0, 88.0 * kTan), count, 7744.0 * (kTan * kTan + 1.0));
    case 4:
      return Finish(SumQam16(count, iv, qv, 56.0), count, 7840.0);
    default:
      return -1.0;
  }
}

double EstimateEvm2(std::uint32_t type, std::int32_t count, const double* iv, const double* qv) {
  switch (type) {
    case 0:
      return Finish(SumLevels(count, iv, qv, 68.0, 0.0), count, 4624.0);
    case 1:
    case 2:
      return Finish(SumLevels(count, iv, qv, 68.0, 68.0), count, 9248.0);
    case 3:
      return Finish(SumPsk(count, iv, qv, 88.0, 88.0 * kTan), count, 7744.0 * (kTan * kTan + 1.0));
    case 4:
      return Finish(SumQam16(count, iv, qv, 62.0), count, 9610.0);
    case 5:
      return Finish(SumQam8(count, iv, qv, 40.0), count, 8000.0);
    default:
      return -1.0;
  }
}
