#pragma once
// A colour difference as people with and without colour blindness see it: the CIE 1976
// difference (Delta E*ab) of two 8-bit sRGB colours, each first seen through a vision's
// matrix, the simulation of Machado, Oliveira and Fernandes (2009) at severity 1 for the
// red-blind (protanopia) and the green-blind (deuteranopia), applied to linear RGB, then
// sRGB (D65) to CIE L*a*b*.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "platform/Gdi.h"

using Matrix = std::array<std::array<double, 3>, 3>;
using Triple = std::array<double, 3>;

inline constexpr Matrix kNormal = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
inline constexpr Matrix kProtanopia = {{{0.152286, 1.052583, -0.204868},
                                        {0.114503, 0.786281, 0.099216},
                                        {-0.003882, -0.048116, 1.051998}}};
inline constexpr Matrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968},
                                          {0.280085, 0.672501, 0.047413},
                                          {-0.011820, 0.042940, 0.968881}}};

inline double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double LabCurve(double t) {
  constexpr double kEpsilon = 216.0 / 24389.0, kKappa = 24389.0 / 27.0;
  return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

// L*, a*, b* of an 8-bit sRGB colour as seen through the vision's matrix.
inline Triple Lab(int red, int green, int blue, const Matrix& vision) {
  const Triple rgb = {Linear(red), Linear(green), Linear(blue)};
  Triple seen{};
  for (int row = 0; row < 3; ++row) {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) sum += vision[row][k] * rgb[k];
    seen[row] = std::clamp(sum, 0.0, 1.0);
  }
  const double x = 0.4124564 * seen[0] + 0.3575761 * seen[1] + 0.1804375 * seen[2];
  const double y = 0.2126729 * seen[0] + 0.7151522 * seen[1] + 0.0721750 * seen[2];
  const double z = 0.0193339 * seen[0] + 0.1191920 * seen[1] + 0.9503041 * seen[2];
  const double fx = LabCurve(x / 0.95047), fy = LabCurve(y / 1.0), fz = LabCurve(z / 1.08883);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

inline Triple LabOfColour(COLORREF c, const Matrix& vision) {
  return Lab(GetRValue(c), GetGValue(c), GetBValue(c), vision);
}

inline Triple LabOfRamp(std::uint32_t rgb, const Matrix& vision) {
  return Lab(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
             static_cast<int>(rgb & 0xFF), vision);
}

inline double DeltaE(const Triple& a, const Triple& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

struct Vision {
  const char* name;
  const Matrix* matrix;
};
inline const Vision kVisions[] = {
    {"normal", &kNormal}, {"protanopia", &kProtanopia}, {"deuteranopia", &kDeuteranopia}};
