// The colours drawn over the persistence map stand apart from every colour of its ramp by a
// CIE 1976 colour difference (Delta E*ab) of at least 20, for normal vision and as the
// red-blind (protanopia) and the green-blind (deuteranopia) see them: the simulation of
// Machado, Oliveira and Fernandes (2009) at severity 1, applied to linear RGB, then sRGB (D65)
// to CIE L*a*b*.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "view/DensityView.h"
#include "view/EvmRingView.h"
#include "view/PlotMarks.h"

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
using Triple = std::array<double, 3>;

constexpr Matrix kNormal = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr Matrix kProtanopia = {{{0.152286, 1.052583, -0.204868},
                                 {0.114503, 0.786281, 0.099216},
                                 {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968},
                                   {0.280085, 0.672501, 0.047413},
                                   {-0.011820, 0.042940, 0.968881}}};

double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LabCurve(double t) {
  constexpr double kEpsilon = 216.0 / 24389.0, kKappa = 24389.0 / 27.0;
  return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

// L*, a*, b* of an 8-bit sRGB colour as seen through the vision's matrix.
Triple Lab(int red, int green, int blue, const Matrix& vision) {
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

Triple LabOfColour(COLORREF c, const Matrix& vision) {
  return Lab(GetRValue(c), GetGValue(c), GetBValue(c), vision);
}

Triple LabOfRamp(std::uint32_t rgb, const Matrix& vision) {
  return Lab(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
             static_cast<int>(rgb & 0xFF), vision);
}

double DeltaE(const Triple& a, const Triple& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// The smallest difference between a colour and any entry of the ramp.
double NearestRampDeltaE(COLORREF colour, const Matrix& vision) {
  double nearest = 1e9;
  for (std::uint32_t rgb : kInfernoRamp) {
    nearest = std::min(nearest, DeltaE(LabOfColour(colour, vision), LabOfRamp(rgb, vision)));
  }
  return nearest;
}

struct Vision {
  const char* name;
  const Matrix* matrix;
};
const Vision kVisions[] = {
    {"normal", &kNormal}, {"protanopia", &kProtanopia}, {"deuteranopia", &kDeuteranopia}};

struct Mark {
  const char* name;
  COLORREF colour;
};
const Mark kMarks[] = {
    {"EVM ring", kEvmRingColour},
    {"outside the rings", kOutsideRingColour},
    {"picked sample", kPickedMarkColour},
    {"peak sample", kPeakMarkColour},
};

// The measure itself, on figures worked out by hand and on the colours the marks had before,
// which the red-blind could not tell from the ramp's reds.
TEST(ColourVision, TheMeasureGivesKnownFigures) {
  const Triple white = Lab(255, 255, 255, kNormal);
  EXPECT_NEAR(white[0], 100.0, 0.01);
  EXPECT_NEAR(white[1], 0.0, 0.01);
  EXPECT_NEAR(white[2], 0.0, 0.01);
  const Triple red = Lab(255, 0, 0, kNormal);
  EXPECT_NEAR(red[0], 53.24, 0.05);
  EXPECT_NEAR(red[1], 80.09, 0.05);
  EXPECT_NEAR(red[2], 67.20, 0.05);
  EXPECT_NEAR(DeltaE(white, Lab(0, 0, 0, kNormal)), 100.0, 0.01);
  // Grays look the same to everyone.
  EXPECT_NEAR(DeltaE(Lab(128, 128, 128, kNormal), Lab(128, 128, 128, kDeuteranopia)), 0.0, 0.1);
  EXPECT_NEAR(NearestRampDeltaE(RGB(255, 64, 64), kNormal), 17.7, 0.05);
  EXPECT_NEAR(NearestRampDeltaE(RGB(255, 64, 64), kProtanopia), 1.9, 0.05);
  EXPECT_NEAR(NearestRampDeltaE(RGB(255, 64, 64), kDeuteranopia), 3.1, 0.05);
  EXPECT_NEAR(NearestRampDeltaE(RGB(255, 200, 0), kNormal), 8.1, 0.05);
}

TEST(ColourVision, EveryMarkStandsApartFromEveryRampColourForEveryVision) {
  for (const Mark& mark : kMarks) {
    for (const Vision& vision : kVisions) {
      const double nearest = NearestRampDeltaE(mark.colour, *vision.matrix);
      EXPECT_GE(nearest, 20.0) << mark.name << ", " << vision.name;
      RecordProperty(std::string(mark.name) + " " + vision.name, std::to_string(nearest));
    }
  }
}

}  // namespace
