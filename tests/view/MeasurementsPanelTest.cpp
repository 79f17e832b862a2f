// The panel's lines (a table of frames and counts) and their drawing into an image context.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <algorithm>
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

namespace {

// A frame whose every line is on: stale, the diagnosis, a picked sample.
PanelData EverythingOn() {
  PanelData d = QpskFrame();
  d.repeatsInARow = 4;
  d.hasPicked = true;
  const double i[] = {74}, q[] = {64};
  d.picked = ReadSample(kQpskModel0, i, q, 1, 0);
  return d;
}

// The panel of a 400 x 300 window: two fifths of 400, the client area under the menu bar less
// the band and the caption's line; and smaller ones.
struct FitCase {
  const char* name;
  RECT area;
};

class PanelFit : public ::testing::TestWithParam<FitCase> {
 protected:
  void SetUp() override { dc = CreateImageDC(1000, 1000); }
  void TearDown() override { DeleteDC(dc); }
  HDC dc = nullptr;
};

// Every text the panel draws lies whole inside it, no two on one another, and of the lines
// shown each has its label and its value; the stale warning, the diagnosis and the EVM
// figures stay whatever else goes.
TEST_P(PanelFit, NoLineIsCutAndTheFirstRanksStay) {
  const FitCase& c = GetParam();
  const std::vector<PanelLine> lines = PanelLines(EverythingOn());
  const std::vector<PanelText> texts = LayOutPanel(dc, c.area, lines);
  std::map<int, int> labels, values;
  for (const PanelText& t : texts) {
    EXPECT_GE(t.box.left, c.area.left) << t.text;
    EXPECT_GE(t.box.top, c.area.top) << t.text;
    EXPECT_LE(t.box.right, c.area.right) << t.text;
    EXPECT_LE(t.box.bottom, c.area.bottom) << t.text;
    (t.label ? labels : values)[t.line] += 1;
    for (const PanelText& u : texts) {
      if (&t == &u) continue;
      const bool overlap = t.box.left < u.box.right && u.box.left < t.box.right &&
                           t.box.top < u.box.bottom && u.box.top < t.box.bottom;
      EXPECT_FALSE(overlap) << t.text << " over " << u.text;
    }
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const int line = static_cast<int>(k);
    const bool shown = labels.count(line) || values.count(line);
    if (shown) {
      EXPECT_EQ(labels[line], lines[k].label.empty() ? 0 : 1) << lines[k].label;
      EXPECT_GE(values[line], 1) << lines[k].label;
    }
    EXPECT_TRUE(shown || lines[k].rank > kRankEvm) << lines[k].label << lines[k].value;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PanelFit,
                         ::testing::Values(FitCase{"Window400x300", {240, 16, 400, 259}},
                                           FitCase{"Narrower", {260, 16, 400, 259}},
                                           FitCase{"Shorter", {240, 16, 400, 180}},
                                           FitCase{"Wide", {0, 0, 600, 900}}),
                         [](const auto& info) { return std::string(info.param.name); });

// With room for all, every line shows, in order, as one row each (the diagnosis on as many
// as it needs); a lower rank gives way first and, within a rank, the last line first.
TEST(PanelFitting, LowerRanksGiveWayFirst) {
  HDC dc = CreateImageDC(1000, 1000);
  const std::vector<PanelLine> lines = PanelLines(EverythingOn());
  auto shown = [&](const RECT& area) {
    std::vector<int> line;
    for (const PanelText& t : LayOutPanel(dc, area, lines)) {
      if (line.empty() || line.back() != t.line) line.push_back(t.line);
    }
    return line;
  };
  const std::vector<int> all = shown(RECT{0, 0, 600, 900});
  ASSERT_EQ(all.size(), lines.size());
  for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(all[k], static_cast<int>(k));
  // Room for the lines up to the readout's, and no more: no line of the account shows.
  int rows = 0;
  for (const PanelLine& line : lines) rows += line.rank <= kRankPicked ? 1 : 0;
  const std::vector<int> few = shown(RECT{0, 0, 600, 4 + (rows + 3) * 16});
  for (int k : few) EXPECT_LE(lines[static_cast<std::size_t>(k)].rank, kRankEvmMore) << k;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].rank <= kRankPicked) {
      EXPECT_NE(std::find(few.begin(), few.end(), static_cast<int>(k)), few.end()) << k;
    }
  }
  DeleteDC(dc);
}

// A value too wide for the column beside the labels goes under its own label; one that fits
// nowhere whole is left out with its label.
TEST(PanelFitting, AValueWithoutRoomBesideItsLabelGoesUnderIt) {
  HDC dc = CreateImageDC(400, 200);
  const std::vector<PanelLine> lines = {{"a long label here", "1.5"},
                                        {"x", "a value of many words that runs on"},
                                        {"y", "unbreakablevaluetoowidetofitanywhere"}};
  const std::vector<PanelText> texts = LayOutPanel(dc, RECT{0, 0, 150, 200}, lines);
  std::vector<std::string> seen;
  for (const PanelText& t : texts) seen.push_back(t.text);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "y"), 0);
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0].text, "a long label here");
  EXPECT_EQ(texts[1].text, "1.5");
  EXPECT_GT(texts[1].box.top, texts[0].box.top);  // under the label, indented
  EXPECT_GT(texts[1].box.left, texts[0].box.left);
  DeleteDC(dc);
}

TEST(PanelFitting, ThePanelTakesAtMostTwoFifthsOfTheWindow) {
  EXPECT_EQ(PanelWidthIn(226, 400), 160);
  EXPECT_EQ(PanelWidthIn(226, 800), 226);
  EXPECT_EQ(PanelWidthIn(226, 565), 226);
  EXPECT_EQ(PanelWidthIn(226, 0), 0);
}

TEST(PanelLines, ThePickedSampleReadsOutItsDecision) {
  const double i[] = {74, 200}, q[] = {64, 30};
  const std::vector<PanelLine> lines = PickedLines(ReadSample(kQpskModel0, i, q, 2, 0));
  std::vector<std::string> text;
  for (const PanelLine& line : lines) text.push_back(line.label + "=" + line.value);
  EXPECT_EQ(text, (std::vector<std::string>{"sample=0", "I, Q=74, 64", "ideal I, Q=64.0, 64.0",
                                            "error %=11.05", "error \u00b0=0.0",
                                            "phase error \u00b0=4.8"}));
  const std::vector<PanelLine> none = PickedLines(ReadSample(kNoneModel2, i, q, 2, 1));
  EXPECT_EQ(none[0].value, "1");
  EXPECT_EQ(none[1].value, "200, 30");
  for (std::size_t k = 2; k < none.size(); ++k) EXPECT_EQ(none[k].value, "-") << k;
  for (const PanelLine& line : lines) EXPECT_EQ(line.rank, kRankPicked);
  // In the panel's lines, after the account and before the diagnosis.
  const std::vector<PanelLine> panel = PanelLines(EverythingOn());
  ASSERT_GE(panel.size(), 8u);
  EXPECT_EQ(panel[panel.size() - 7].label, "sample");
  EXPECT_EQ(panel.back().rank, kRankDiagnosis);
}

}  // namespace
