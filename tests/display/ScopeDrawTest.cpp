// The scope's screen drawing, checked on the window's retained image in the 600 x 400 client
// area of the examples (title band 16 pixels high, markers 2 x 2 from an "x" of 8 x 16).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "PlotWindow.h"
#include "display/TitleLine.h"

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr int kTitleHeight = 16;

using Sample = std::pair<double, double>;

void SetSamples(CScope& scope, const std::vector<Sample>& samples) {
  scope.iSamples.DeleteAll();
  scope.qSamples.DeleteAll();
  for (const auto& [i, q] : samples) {
    scope.iSamples.Add(i);
    scope.qSamples.Add(q);
  }
}

// What a drawing without title text and caption must look like, pixel by pixel: black, the
// gray band, the white top frame line and left frame line, the grid rows and columns, and a
// 2 x 2 white square whose bottom-right pixel is each sample's point.
class ExpectedPlot {
 public:
  explicit ExpectedPlot(const std::vector<Sample>& samples)
      : pixels(kWidth * kHeight, kBlackPixel) {
    for (int y = 0; y < kTitleHeight; ++y) Row(y, kGrayPixel);
    for (int y : {kTitleHeight, 336, 272, 208, 144, 80}) Row(y, kWhitePixel);
    for (int x : {0, 100, 200, 300, 400, 500}) {
      for (int y = kTitleHeight; y < kHeight; ++y) Set(x, y, kWhitePixel);
    }
    for (const auto& [i, q] : samples) {
      const int x = CScope::MapToPixel(i, 0, 255, 0, kWidth);
      const int y = CScope::MapToPixel(q, 0, 255, kHeight, kTitleHeight);
      for (int dx : {-1, 0}) {
        for (int dy : {-1, 0}) Set(x + dx, y + dy, kWhitePixel);
      }
    }
  }

  COLORREF At(int x, int y) const { return pixels[y * kWidth + x]; }

 private:
  void Row(int y, COLORREF colour) {
    for (int x = 0; x < kWidth; ++x) Set(x, y, colour);
  }
  void Set(int x, int y, COLORREF colour) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels[y * kWidth + x] = colour;
  }
  std::vector<COLORREF> pixels;
};

int CountMismatches(const PlotWindow& plot, const ExpectedPlot& expected, int* firstX,
                    int* firstY) {
  int mismatches = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (plot.Pixel(x, y) == expected.At(x, y)) continue;
      if (mismatches++ == 0) {
        *firstX = x;
        *firstY = y;
      }
    }
  }
  return mismatches;
}

void ExpectPicture(const PlotWindow& plot, const std::vector<Sample>& samples) {
  const ExpectedPlot expected(samples);
  int x = -1;
  int y = -1;
  EXPECT_EQ(CountMismatches(plot, expected, &x, &y), 0)
      << "first at (" << x << ", " << y << "): " << std::hex << plot.Pixel(x, y) << " instead of "
      << expected.At(x, y);
}

// The example samples: (0, 0) at (0, 400), (255, 255) at (600, 16), (128, 128) at
// (301, 207) and (200, 50) at (470, 324).
const std::vector<Sample> kExampleSamples = {{0, 0}, {255, 255}, {128, 128}, {200, 50}};

TEST(ScopeDraw, TheExampleGeometryAndMarkerSize) {
  PlotWindow plot(kWidth, kHeight);
  SetSamples(*plot.scope, kExampleSamples);
  plot.scope->Draw(plot.window);
  const CScope& s = *plot.scope;
  EXPECT_EQ(s.hasPlot, 1);
  EXPECT_EQ(s.markerWidth, 2);
  EXPECT_EQ(s.markerHeight, 2);
  EXPECT_EQ(s.xAxisX1, 0);
  EXPECT_EQ(s.xAxisY1, kHeight);
  EXPECT_EQ(s.xAxisX2, kWidth);
  EXPECT_EQ(s.xAxisY2, kHeight);
  EXPECT_EQ(s.yAxisX1, 0);
  EXPECT_EQ(s.yAxisY1, kTitleHeight);
  EXPECT_EQ(s.yAxisX2, 0);
  EXPECT_EQ(s.yAxisY2, kHeight);
}

// Every pixel: grid rows at 336, 272, 208, 144 and 80 (the one at 400 and the bottom and
// right frame lines are clipped away), columns at 0, 100, ..., 500, and the four markers.
TEST(ScopeDraw, TheExamplePlotPixelByPixel) {
  PlotWindow plot(kWidth, kHeight);
  SetSamples(*plot.scope, kExampleSamples);
  plot.scope->Draw(plot.window);
  ExpectPicture(plot, kExampleSamples);
  // The marker of (200, 50) is exactly the 2 x 2 square x 469..470, y 323..324.
  for (int x = 468; x <= 471; ++x) {
    for (int y = 322; y <= 325; ++y) {
      const bool inside = x >= 469 && x <= 470 && y >= 323 && y <= 324;
      EXPECT_EQ(plot.Pixel(x, y), inside ? kWhitePixel : kBlackPixel) << x << ", " << y;
    }
  }
}

TEST(ScopeDraw, DrawSampleDrawsOneSquareAroundThePointWithTheSelectedBrush) {
  PlotWindow plot(kWidth, kHeight);
  SetSamples(*plot.scope, {{10, 10}});
  plot.scope->Draw(plot.window);
  SetSamples(*plot.scope, {{128, 128}, {200, 50}});
  HDC dc = GetDC(plot.window);
  SelectObject(dc, plot.scope->pens[CScope::kRed]);
  SelectObject(dc, plot.scope->brushes[CScope::kRed]);
  plot.scope->DrawSample(dc, 1);
  plot.scope->DrawSample(dc, 2);  // beyond the samples: nothing
  ReleaseDC(plot.window, dc);
  EXPECT_EQ(plot.Pixel(470, 324), RGB(255, 0, 0));
  EXPECT_EQ(plot.Pixel(469, 323), RGB(255, 0, 0));
  EXPECT_EQ(plot.Pixel(471, 324), kBlackPixel);
  EXPECT_EQ(plot.Pixel(301, 207), kBlackPixel);  // sample 0 was not drawn
}

// Each drawing starts from black: what an earlier one drew elsewhere is gone.
TEST(ScopeDraw, ARedrawCoversTheEarlierPicture) {
  PlotWindow plot(kWidth, kHeight);
  SetSamples(*plot.scope, {{30, 220}, {90, 90}});
  plot.scope->SetCaption("first");
  plot.scope->Draw(plot.window);
  plot.scope->SetCaption("");
  SetSamples(*plot.scope, kExampleSamples);
  plot.scope->Draw(plot.window);
  ExpectPicture(plot, kExampleSamples);
}

TEST(ScopeDraw, WithoutSamplesNothingIsDrawnAndHasPlotStays) {
  PlotWindow plot(kWidth, kHeight);
  plot.scope->Draw(plot.window);
  EXPECT_EQ(plot.scope->hasPlot, 0);
  EXPECT_EQ(plot.Pixel(5, 5), kBlackPixel);  // no band

  SetSamples(*plot.scope, kExampleSamples);
  plot.scope->Draw(plot.window);
  SetSamples(*plot.scope, {});
  plot.scope->Draw(plot.window);
  EXPECT_EQ(plot.scope->hasPlot, 1);
  ExpectPicture(plot, kExampleSamples);  // the earlier picture is untouched
}

TEST(ScopeDraw, RefreshDrawsOnlyWhileConnected) {
  PlotWindow plot(kWidth, kHeight);
  SetSamples(*plot.scope, kExampleSamples);
  plot.scope->Refresh(plot.window);
  EXPECT_EQ(plot.scope->hasPlot, 0);
  EXPECT_EQ(plot.Pixel(5, 5), kBlackPixel);

  plot.scope->connected = 1;  // Refresh looks at nothing else
  plot.scope->Refresh(plot.window);
  plot.scope->connected = 0;
  EXPECT_EQ(plot.scope->hasPlot, 1);
  ExpectPicture(plot, kExampleSamples);
}

// The band against the text drawn alone in black on gray at width / 2 - text width / 2.
void ExpectBandShows(const PlotWindow& plot, const char* text) {
  int left = 0;
  int textWidth = 0;
  HDC reference = ReferenceText(kWidth, text, kBlackPixel, kGrayPixel, &left, &textWidth);
  int mismatches = 0;
  int blackPixels = 0;
  for (int y = 0; y < kTitleHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const COLORREF shown = plot.Pixel(x, y);
      if (shown != GetPixel(reference, x, y)) ++mismatches;
      if (shown == kBlackPixel) ++blackPixels;
    }
  }
  DeleteDC(reference);
  EXPECT_EQ(mismatches, 0) << text;
  EXPECT_GT(blackPixels, 0) << text;
}

struct TitleCase {
  int formatCode;
  int stats;
  const char* expected;
};

class ScopeTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(ScopeTitleTest, TheBandShowsTheTitleLineCentred) {
  const TitleCase& c = GetParam();
  PlotWindow plot(kWidth, kHeight);
  SetSamples(*plot.scope, {{128, 128}});
  plot.scope->address = "10.0.0.5";
  plot.scope->formatCode = c.formatCode;
  plot.scope->statsEnabled = static_cast<std::uint8_t>(c.stats);
  plot.scope->evmDb = 23.46;
  plot.scope->evmMinDb = 22.1;
  plot.scope->evmMaxDb = 24.8;
  plot.scope->evmAvgDb = 23.3;
  plot.scope->Draw(plot.window);
  ExpectBandShows(plot, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ScopeTitleTest,
    testing::Values(TitleCase{2, 0, "RDX-7310 (QPSK EVM= 23.5 dB)"},
                    TitleCase{2, 1, "RDX-7310 (QPSK EVM= 23.5 dB  [ 22.1, 24.8, 23.3 ])"},
                    TitleCase{512, 0, "PTV-380 (NONE)"}));

// The caption rests on the bottom edge, green on black, centred with both halves truncated
// (an odd client width shows the rounding).
TEST(ScopeDraw, TheCaptionIsCentredAtTheBottomInGreen) {
  const int width = 601;
  PlotWindow plot(width, kHeight);
  SetSamples(*plot.scope, {{128, 200}});
  plot.scope->SetCaption("Rack 4, modem 2");
  plot.scope->Draw(plot.window);
  int left = 0;
  int textWidth = 0;
  HDC reference =
      ReferenceText(width, "Rack 4, modem 2", kGreenPixel, kBlackPixel, &left, &textWidth);
  EXPECT_EQ(left, width / 2 - textWidth / 2);
  int mismatches = 0;
  int greenPixels = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = left; x < left + textWidth; ++x) {
      const COLORREF shown = plot.Pixel(x, kHeight - 16 + y);
      if (shown != GetPixel(reference, x, y)) ++mismatches;
      if (shown == kGreenPixel) ++greenPixels;
    }
  }
  DeleteDC(reference);
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(greenPixels, 0);
  EXPECT_EQ(plot.Pixel(left - 1, kHeight - 8), kBlackPixel);
  EXPECT_EQ(plot.Pixel(left + textWidth, kHeight - 8), kBlackPixel);
}

}  // namespace
