// The panel's lines (a table of frames and counts) and their drawing into an image context.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "view/MeasurementsPanel.h"
#include "view/TrendStrip.h"

namespace {

constexpr std::int32_t kQpskModel0 = 0x002;
constexpr std::int32_t kBpskModel1 = 0x101;
constexpr std::int32_t kNoneModel2 = 0x200;

// A QPSK frame's figures as the analysis would give them.
FrameFigures QpskFigures() {
  FrameFigures f;
  f.count = 1024;
  f.iErrorMean = 0.124;
  f.qErrorMean = -0.05;
  f.iErrorSpread = 1.6;  // standard errors 1.6 and 3.2 over the root of 1022
  f.qErrorSpread = 3.2;
  f.clipped = 2;
  f.hasConstellation = true;
  f.power = 8192;
  f.evmPct = 6.68329;
  f.merDb = 23.4567;
  f.peakEvmPct = 18.21049;
  f.peakIndex = 517;
  f.fitValid = true;
  f.gainImbalanceDb = 0.0123;
  f.skewDeg = -0.1;
  f.tangentialRmsDeg = 2.104;
  f.radialRmsPct = 3.3;
  return f;
}

PanelData QpskFrame() {
  PanelData d;
  d.hasFrame = true;
  d.formatCode = kQpskModel0;
  d.figures = QpskFigures();
  d.evmDb = 23.46;
  d.statsEnabled = true;
  d.evmMaxDb = 24.84;
  d.evmMinDb = 22.07;
  d.evmAvgDb = 23.31;
  d.frameAgeS = 0.44;
  d.lastFetchMs = 12.4;
  d.fetched = 120;
  d.failed = 1;
  d.repeated = 3;
  return d;
}

using Values = std::map<std::string, std::string>;

struct PanelCase {
  const char* name;
  PanelData data;
  Values expected;  // label -> value, for the lines named
  std::vector<std::string> absent;
};

PanelData With(PanelData d, void (*change)(PanelData&)) {
  change(d);
  return d;
}

class PanelLinesTable : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PanelLinesTable, ShowTheFiguresOfTheFrame) {
  const PanelCase& c = GetParam();
  Values shown;
  for (const PanelLine& line : PanelLines(c.data)) {
    if (!line.label.empty()) {
      EXPECT_EQ(shown.count(line.label), 0u) << "twice: " << line.label;
    }
    shown[line.label] = line.value;
  }
  for (const auto& [label, value] : c.expected) {
    ASSERT_EQ(shown.count(label), 1u) << "missing: " << label;
    EXPECT_EQ(shown[label], value) << label;
  }
  for (const std::string& label : c.absent) EXPECT_EQ(shown.count(label), 0u) << label;
}

const Values kAllMissing = {{"EVM dB", "-"},
                            {"best", "-"},
                            {"worst", "-"},
                            {"mean", "-"},
                            {"EVM %", "-"},
                            {"MER dB", "-"},
                            {"peak EVM %", "-"},
                            {"peak index", "-"},
                            {"gain imbalance dB", "-"},
                            {"skew \u00b0", "-"},
                            {"tangential \u00b0 RMS", "-"},
                            {"radial % RMS", "-"},
                            {"I offset LSB", "-"},
                            {"Q offset LSB", "-"},
                            {"clipped", "-"},
                            {"frame age s", "-"},
                            {"last fetch ms", "-"},
                            {"fetched", "0"},
                            {"failed", "0"},
                            {"repeated", "0"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, PanelLinesTable,
    ::testing::Values(
        PanelCase{"NoFrameYet", PanelData{}, kAllMissing, {"STALE", ""}},
        PanelCase{"QpskFrame",
                  QpskFrame(),
                  {{"EVM dB", "23.5"},
                   {"best", "24.8"},
                   {"worst", "22.1"},
                   {"mean", "23.3"},
                   {"EVM %", "6.683"},
                   {"MER dB", "23.46"},
                   {"peak EVM %", "18.210"},
                   {"peak index", "517"},
                   {"gain imbalance dB", "0.012"},
                   {"skew \u00b0", "-0.100"},
                   {"tangential \u00b0 RMS", "2.10"},
                   {"radial % RMS", "3.30"},
                   {"I offset LSB", "+0.12 \u00b1 0.05"},
                   {"Q offset LSB", "-0.05 \u00b1 0.10"},
                   {"clipped", "2"},
                   {"frame age s", "0.4"},
                   {"last fetch ms", "12"},
                   {"fetched", "120"},
                   {"failed", "1"},
                   {"repeated", "3"}},
                  {"STALE", "EVM % (I and Q)"}},
        PanelCase{"ErrorFreeFrameHasInfiniteMer",
                  With(QpskFrame(),
                       [](PanelData& d) {
                         d.figures.merDb = std::numeric_limits<double>::infinity();
                         d.evmDb = std::numeric_limits<double>::infinity();
                       }),
                  {{"MER dB", "inf"}, {"EVM dB", "inf"}},
                  {}},
        PanelCase{"StatisticsOff",
                  With(QpskFrame(), [](PanelData& d) { d.statsEnabled = false; }),
                  {{"EVM dB", "23.5"}, {"best", "-"}, {"worst", "-"}, {"mean", "-"}},
                  {}},
        PanelCase{"FitWithoutTwoDimensions",
                  With(QpskFrame(), [](PanelData& d) { d.figures.fitValid = false; }),
                  {{"gain imbalance dB", "-"}, {"skew \u00b0", "-"}, {"EVM %", "6.683"}},
                  {}},
        // "NONE": clipping still applies; nothing that needs a constellation, the offsets
        // (taken against ideal points) included.
        PanelCase{"NoModulation",
                  With(QpskFrame(),
                       [](PanelData& d) {
                         d.formatCode = kNoneModel2;
                         d.figures.hasConstellation = false;
                       }),
                  {{"EVM dB", "-"},
                   {"best", "-"},
                   {"EVM %", "-"},
                   {"MER dB", "-"},
                   {"peak index", "-"},
                   {"skew \u00b0", "-"},
                   {"I offset LSB", "-"},
                   {"clipped", "2"}},
                  {}},
        // Family 1's BPSK: the estimator reads I alone, the EVM % takes Q in.
        PanelCase{"BpskOfFamilyOneNamesBothAxes",
                  With(QpskFrame(), [](PanelData& d) { d.formatCode = kBpskModel1; }),
                  {{"EVM % (I and Q)", "6.683"}},
                  {"EVM %"}},
        PanelCase{"TwoRepeatsAreNotStale",
                  With(QpskFrame(), [](PanelData& d) { d.repeatsInARow = 2; }),
                  {},
                  {"STALE"}},
        PanelCase{"ThreeRepeatsInARowAreStale",
                  With(QpskFrame(), [](PanelData& d) { d.repeatsInARow = 3; }),
                  {{"STALE", ""}},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelLines, StaleComesFirstAsAWarningAndTheDiagnosisLast) {
  PanelData d = QpskFrame();
  d.repeatsInARow = 4;
  const std::vector<PanelLine> lines = PanelLines(d);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].label, "STALE");
  EXPECT_TRUE(lines[0].warning);
  EXPECT_EQ(lines[1].label, "");
  EXPECT_EQ(lines[1].value, "4 repeated frames in a row");
  EXPECT_TRUE(lines[1].warning);
  for (std::size_t k = 2; k < lines.size(); ++k) EXPECT_FALSE(lines[k].warning) << k;
  EXPECT_EQ(lines.back().label, "");
  EXPECT_FALSE(lines.back().value.empty());
  EXPECT_TRUE(FeedIsStale(3));
  EXPECT_FALSE(FeedIsStale(2));
}

// The image: blue where nothing may be drawn, the panel at x 100..299, y 20..99.
class PanelPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateImageDC(400, 140);
    HPEN pen = CreatePen(PS_SOLID, 0, kBlue);
    HBRUSH brush = CreateSolidBrush(kBlue);
    HGDIOBJ keptPen = SelectObject(dc, pen);
    HGDIOBJ keptBrush = SelectObject(dc, brush);
    Rectangle(dc, 0, 0, 400, 140);
    SelectObject(dc, keptPen);
    SelectObject(dc, keptBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  void TearDown() override { DeleteDC(dc); }

  // The colours met in a row band of one text line, from x0 to x1.
  int Count(int x0, int x1, int y0, int y1, COLORREF colour) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += GetPixel(dc, x, y) == colour;
    }
    return n;
  }

  static constexpr COLORREF kBlue = RGB(0, 0, 255);
  static constexpr RECT kArea{100, 20, 300, 100};
  HDC dc = nullptr;
};

// Lines are 16 pixels high from 4 below the top: 24, 40, 56, 72; a fifth would end at 104,
// past the bottom, and is left out.
TEST_F(PanelPicture, LabelsInGrayValuesInWhiteWarningsInRedWithinTheArea) {
  DrawPanel(dc, kArea,
            {{"STALE", "xx", true},
             {"EVM dB", "23.5"},
             {"best", "24.8"},
             {"worst", "22.1"},
             {"mean", "23.3"}});
  const COLORREF gray = RGB(160, 160, 160), white = RGB(255, 255, 255), red = RGB(255, 64, 64);
  EXPECT_EQ(GetPixel(dc, 100, 20), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 299, 99), RGB(0, 0, 0));
  EXPECT_EQ(Count(0, 400, 0, 20, kBlue), 400 * 20);
  EXPECT_EQ(Count(0, 400, 100, 140, kBlue), 400 * 40);
  EXPECT_EQ(Count(0, 100, 0, 140, kBlue), 100 * 140);
  EXPECT_EQ(Count(300, 400, 0, 140, kBlue), 100 * 140);
  EXPECT_GT(Count(100, 200, 24, 40, red), 10);  // "STALE" and its value
  EXPECT_EQ(Count(100, 300, 24, 40, white), 0);
  EXPECT_GT(Count(100, 160, 40, 56, gray), 10);                                    // "EVM dB"
  EXPECT_GT(Count(160, 300, 40, 56, white), 10);                                   // "23.5"
  EXPECT_GT(Count(100, 300, 72, 88, white), 10);                                   // "worst 22.1"
  EXPECT_EQ(Count(100, 300, 88, 100, white) + Count(100, 300, 88, 100, gray), 0);  // no "mean"
}

// A value wider than its room runs on over the next lines, at its spaces.
TEST_F(PanelPicture, ALongValueRunsOnOverTheNextLines) {
  DrawPanel(dc, kArea, {{"", "phase noise: errors mostly tangential, 3.1 RMS"}, {"fetched", "1"}});
  const COLORREF white = RGB(255, 255, 255), gray = RGB(160, 160, 160);
  EXPECT_GT(Count(100, 300, 24, 40, white), 10);
  EXPECT_GT(Count(100, 300, 40, 56, white), 10);
  EXPECT_EQ(Count(100, 300, 24, 56, gray), 0);
  EXPECT_GT(Count(100, 300, 56, 100, gray), 0);  // "fetched" comes after the value's lines
}

TEST_F(PanelPicture, AskedWidthHoldsTheWidestLabelAndValue) {
  const int width = PanelWidth(dc);
  SIZE label{0, 0}, value{0, 0};
  GetTextExtentPoint32A(dc, "gain imbalance dB", 17, &label);
  GetTextExtentPoint32A(dc, "-100.000", 8, &value);
  EXPECT_GE(width, label.cx + value.cx + 8);
  EXPECT_LT(width, 2 * (label.cx + value.cx));
}

}  // namespace

namespace {

// The panel and the strip give the context its text colours back.
TEST(Pieces, LeaveTheTextColoursAsTheyFoundThem) {
  HDC dc = CreateImageDC(300, 200);
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkColor(dc, RGB(4, 5, 6));
  DrawPanel(dc, RECT{0, 0, 300, 100}, {{"STALE", "", true}, {"EVM dB", "23.5"}});
  DrawTrendStrip(dc, RECT{0, 100, 300, 200}, TrendBuffer(), 20.0, 0.0);
  EXPECT_EQ(SetTextColor(dc, 0), RGB(1, 2, 3));
  EXPECT_EQ(SetBkColor(dc, 0), RGB(4, 5, 6));
  DeleteDC(dc);
}

}  // namespace
