// The colours drawn over the persistence map stand apart from every colour of its ramp by a
// CIE 1976 colour difference (Delta E*ab) of at least 20, for normal vision and as the
// red-blind (protanopia) and the green-blind (deuteranopia) see them (ColourVision.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ColourVision.h"
#include "view/DensityView.h"
#include "view/EvmRingView.h"
#include "view/PlotMarks.h"

namespace {

// The smallest difference between a colour and any entry of the ramp.
double NearestRampDeltaE(COLORREF colour, const Matrix& vision) {
  double nearest = 1e9;
  for (std::uint32_t rgb : kInfernoRamp) {
    nearest = std::min(nearest, DeltaE(LabOfColour(colour, vision), LabOfRamp(rgb, vision)));
  }
  return nearest;
}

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
