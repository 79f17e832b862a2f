/*
 * Works out which levels an axis shows, turns them into short text and draws them with ticks
 * around the plot. The drawing code takes its margins from the same measurement callers can ask
 * for, so both agree only while the same font is selected in the device context. Each axis then
 * walks its sorted levels with a running free position, which decides whether the next label fits.
 */
#include "view/AxisLabels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "view/DcScope.h"

namespace {

constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr COLORREF kLabelColour = RGB(160, 160, 160);
constexpr int kTick = 3;
constexpr int kGap = 2;
// The widest label: a level of three digits and a decimal.
constexpr char kWidestLevel[] = "255.5";

SIZE Extent(HDC dc, const std::string& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

void Label(HDC dc, int x, int y, const std::string& text) {
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

}  // namespace

AxisMargins AxisLabelMargins(HDC dc) {
  const SIZE widest = Extent(dc, kWidestLevel);
  // Across: tick, gap, text, gap. Down: the tick and one line of text, plus one spare pixel.
  return AxisMargins{kTick + kGap + widest.cx + kGap, 1 + kTick + widest.cy};
}

std::vector<double> AxisLevels(const EvmReference* reference, bool qAxis, double lo, double hi) {
  std::vector<double> levels;
  if (reference) {
    for (const IdealPoint& p : IdealPoints(*reference)) levels.push_back(qAxis ? p.q : p.i);
  } else {
    levels = {lo, (lo + hi) / 2.0, hi};
  }
  std::sort(levels.begin(), levels.end());
  // Many ideal points share a level, and unique only drops neighbours, so the sort has to come
  // first.
  levels.erase(std::unique(levels.begin(), levels.end(),
                           [](double a, double b) { return std::fabs(a - b) < 1e-9; }),
               levels.end());
  // The small tolerance keeps a level lying on lo or hi despite rounding error.
  levels.erase(std::remove_if(levels.begin(), levels.end(),
                              [&](double v) { return v < lo - 1e-9 || v > hi + 1e-9; }),
               levels.end());
  return levels;
}

std::string AxisLevelText(double level) {
  char text[32];
  const double whole = std::round(level);
  // 63.97 is 0.03 from 64 and gives "64"; 180.5 is 0.5 from 181 and gives "180.5".
  if (std::fabs(level - whole) < 0.05) {
    std::snprintf(text, sizeof text, "%.0f", whole);
  } else {
    std::snprintf(text, sizeof text, "%.1f", level);
  }
  return text;
}

void DrawAxisLabels(HDC dc, const PlotMapping& plot, const EvmReference* reference) {
  const AxisMargins margins = AxisLabelMargins(dc);
  const RECT area = plot.Area();
  const KeptTextColours keptText(dc);
  SetTextColor(dc, kLabelColour);
  SetBkColor(dc, kBackground);
  const SelectedColours pen(dc, kLabelColour);
  const int lineHeight = Extent(dc, "I").cy;
  {
    // I under the plot: ticks down from its bottom edge, labels centred under them.
    const ClipTo clip(dc, RECT{area.left - margins.left, area.bottom, area.right + margins.left,
                               area.bottom + margins.bottom});
    int freeFrom = area.left - margins.left;
    for (double level : AxisLevels(reference, false, plot.xMin, plot.xMax)) {
      const int x = plot.X(level);
      // Drawn before the fit test, so a level whose label is skipped still has its tick.
      Line(dc, x, area.bottom, x, area.bottom + kTick);
      const std::string text = AxisLevelText(level);
      const int width = Extent(dc, text).cx;
      const int left = x - width / 2;
      if (left < freeFrom) continue;
      Label(dc, left, area.bottom + kTick, text);
      freeFrom = left + width + kGap;
    }
    const int nameLeft = area.right - Extent(dc, "I").cx;
    // The name comes last and gives way to the level labels.
    if (nameLeft >= freeFrom) Label(dc, nameLeft, area.bottom + kTick, "I");
  }
  // Q left of the plot: ticks out from its left edge, labels right-aligned at their ends,
  // from the top down.
  const ClipTo clip(dc, RECT{area.left - margins.left, area.top, area.left, area.bottom});
  const std::vector<double> levels = AxisLevels(reference, true, plot.yMin, plot.yMax);
  // Here the name comes first, so levels near the top give way to it.
  Label(dc, area.left - margins.left + kGap, area.top, "Q");
  int freeFrom = area.top + lineHeight;
  // Highest level first, so that y grows and freeFrom only moves down.
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    const int y = plot.Y(*level);
    Line(dc, area.left - kTick, y, area.left, y);
    const std::string text = AxisLevelText(*level);
    // Lifts the lowest label to stay inside the clip: with bottom 300, line height 16 and y 299,
    // top is 284, not 291.
    const int top = std::min(y - lineHeight / 2, area.bottom - lineHeight);
    if (top < freeFrom) continue;
    Label(dc, area.left - kTick - kGap - Extent(dc, text).cx, top, text);
    freeFrom = top + lineHeight;
  }
}
