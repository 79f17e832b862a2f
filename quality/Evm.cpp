#include "quality/Evm.h"

#include <cmath>

namespace {

inline double Sq(double d) { return d * d; }

inline double Finish(double sum, std::int32_t count, double power) {
  return -10.0 * std::log10(sum / static_cast<double>(count) / power);
}

// One pass over the samples with the type's rule: the term of the first coordinate and then
// that of the second, as two separate additions to the running sum.
template <FoldedChoice (*Choose)(const EvmReference&, double, double)>
double SumErrors(const EvmReference& r, std::int32_t count, const double* iv, const double* qv) {
  double s = 0.0;
  for (std::int32_t k = 0; k < count; ++k) {
    const FoldedChoice c = Choose(r, std::fabs(iv[k] - 128.0), std::fabs(qv[k] - 128.0));
    s += Sq(c.u - c.uLevel);
    s += Sq(c.v - c.vLevel);
  }
  return s;
}

// BPSK of family 1: the I term alone; Q is never read.
double SumIOnly(const EvmReference& r, std::int32_t count, const double* iv) {
  double s = 0.0;
  for (std::int32_t k = 0; k < count; ++k) s += Sq(std::fabs(iv[k] - 128.0) - r.first);
  return s;
}

double Estimate(int family, std::uint32_t type, std::int32_t count, const double* iv,
                const double* qv) {
  const EvmReference* r = FindEvmReference(family, type);
  if (!r) return -1.0;
  double sum = 0.0;
  switch (r->rule) {
    case EvmRule::kLevels:
      sum = SumErrors<evmrule::Levels>(*r, count, iv, qv);
      break;
    case EvmRule::kIOnly:
      sum = SumIOnly(*r, count, iv);
      break;
    case EvmRule::kPsk:
      sum = SumErrors<evmrule::Psk>(*r, count, iv, qv);
      break;
    case EvmRule::kQam16:
      sum = SumErrors<evmrule::Qam16>(*r, count, iv, qv);
      break;
    case EvmRule::kQam8:
      sum = SumErrors<evmrule::Qam8>(*r, count, iv, qv);
      break;
  }
  return Finish(sum, count, r->power);
}

}  // namespace

double EstimateEvm0(std::uint32_t type, std::int32_t count, const double* iv, const double* qv) {
  return Estimate(0, type, count, iv, qv);
}

double EstimateEvm1(std::uint32_t type, std::int32_t count, const double* iv, const double* qv) {
  return Estimate(1, type, count, iv, qv);
}

double EstimateEvm2(std::uint32_t type, std::int32_t count, const double* iv, const double* qv) {
  return Estimate(2, type, count, iv, qv);
}
