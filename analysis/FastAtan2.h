#pragma once
// atan2(y, x) in radians to within about two ulps, without the library's call: the analysis
// takes one for every sample. Zeros, infinities and NaNs go to the library.
#include <cmath>
#include <limits>

namespace fastatan {

// atan(u) = u + u w P(w), w = u^2, for |u| <= tan(pi/8): a Chebyshev fit of P (relative error
// below 1.2e-16 over the range), highest power first.
inline constexpr double kCoefficients[] = {
    -1.9175404711104933842e-2, 3.9230447784793095368e-2,  -5.0854078345894842619e-2,
    5.8581409048663282827e-2,  -6.6645105255089365989e-2, 7.6921831253768920895e-2,
    -9.0909045753064890845e-2, 1.1111111015187018721e-1,  -1.4285714284665680761e-1,
    1.9999999999995516545e-1,  -3.3333333333333330156e-1,
};
inline constexpr double kTanPiOver8 = 0.41421356237309504880;

// P evaluated in pairs and powers of w (Estrin's scheme), so that its products do not wait on
// each other.
inline double Reduced(double u) {
  const double* c = kCoefficients;
  const double w = u * u;
  const double w2 = w * w;
  const double w4 = w2 * w2;
  const double b0 = (c[10] + c[9] * w) + (c[8] + c[7] * w) * w2;
  const double b1 = (c[6] + c[5] * w) + (c[4] + c[3] * w) * w2;
  const double b2 = (c[2] + c[1] * w) + c[0] * w2;
  return u + u * w * (b0 + b1 * w4 + b2 * (w4 * w4));
}

}  // namespace fastatan

[[gnu::always_inline]] inline double FastAtan2(double y, double x) {
  const double ay = std::fabs(y);
  const double ax = std::fabs(x);
  const bool steep = ay > ax;
  const double num = steep ? ax : ay;
  const double den = steep ? ay : ax;
  if (!(den > 0.0 && den < std::numeric_limits<double>::infinity()) || std::isnan(num)) {
    return std::atan2(y, x);
  }
  // Above tan(pi/8) the angle is pi/4 plus that of (num - den) / (num + den).
  const bool above = num > fastatan::kTanPiOver8 * den;
  double a =
      above ? M_PI_4 + fastatan::Reduced((num - den) / (num + den)) : fastatan::Reduced(num / den);
  if (steep) a = M_PI_2 - a;
  if (x < 0.0) a = M_PI - a;
  return std::copysign(a, y);
}
