/*
 * Draws a time graph of two dB series with GDI, working everything out anew from the trend buffer
 * in each drawing. The font's measurements fix the graph's rectangle, its height limits the number
 * of scale ticks, and the fitted scale then goes to every conversion of a figure to a pixel, so
 * ticks, limit line and curves agree. The series become polylines split at figures that are not
 * finite, and the second is cut into dashes before it is drawn over the first. The fitting, text
 * and geometry functions need no device context; the drawing code at the end joins them.
 */
#include "view/TrendStrip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "view/DcScope.h"

namespace {

constexpr COLORREF kFrameColour = RGB(160, 160, 160);
constexpr COLORREF kGridColour = RGB(64, 64, 64);
constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr int kTick = 3;
constexpr int kGap = 2;
constexpr int kDash = 4;
// The widest scale label: a figure of two digits, a sign and a decimal.
constexpr char kWidestScale[] = "-88.8";
// The widest time label.
constexpr char kWidestTime[] = "-60 min";
// Figures closer than this are the same on the screen.
constexpr double kSameDb = 0.005;

// Measures in the font selected in the device context, so the layout follows that font. The size
// stays 0 x 0 if nothing is written to it.
SIZE Extent(HDC dc, const std::string& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

// Returns the text's width. The text colour is left set in the device context.
int Label(HDC dc, int x, int y, const std::string& text, COLORREF colour) {
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
  return Extent(dc, text).cx;
}

void DrawLines(HDC dc, const std::vector<std::vector<POINT>>& lines, COLORREF colour) {
  const SelectedColours pen(dc, colour);
  // Each line must hold at least one point, since back() is read below; TrendLines and Dashed
  // return no empty ones.
  for (const std::vector<POINT>& line : lines) {
    if (line.size() >= 2) Polyline(dc, line.data(), static_cast<int>(line.size()));
    // Polyline leaves out its last point: the newest figure (or a lone one) is one pixel.
    MoveToEx(dc, line.back().x, line.back().y, nullptr);
    LineTo(dc, line.back().x + 1, line.back().y);
  }
}

// LineTo leaves out the end point, so callers pass an exclusive end such as graph.right.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

}  // namespace

TrendScale FitTrendScale(const TrendBuffer& trend, double limitDb, int ticksAtMost) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  auto take = [&](double db) {
    if (!std::isfinite(db)) return;
    lo = std::min(lo, db);
    hi = std::max(hi, db);
  };
  for (int k = 0; k < trend.Size(); ++k) {
    take(trend.At(k).evmDb);
    take(trend.At(k).merDb);
  }
  take(limitDb);
  // With no finite figure lo is still +infinity and hi -infinity, and fitting would fail on them.
  if (!(lo <= hi)) return TrendScale{0.0, 30.0, 10.0};  // nothing to show
  // A little room beyond the figures and the limit, so that none lies on an edge.
  const double pad = std::max(0.05 * (hi - lo), 0.25);
  lo -= pad;
  hi += pad;
  // A short graph may ask for one or two ticks; without this floor the search would run on to
  // needlessly coarse steps.
  const int most = std::max(ticksAtMost, 3);
  static constexpr double kSteps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500};
  TrendScale scale{0.0, 0.0, 0.0};
  int ticks = 0;
  // Takes the finest step whose rounded-out range has few enough ticks. Figures and limit from 20
  // to 26 are padded to 19.7..26.3; with at most 5 ticks, step 1 gives 19..27 (9 ticks), step 2
  // gives 18..28 (6) and step 5 gives 15..30 (4), which is taken. If even the last step has too
  // many, its scale is kept.
  for (double step : kSteps) {
    scale = TrendScale{std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
    ticks = static_cast<int>(std::lround((scale.highDb - scale.lowDb) / step)) + 1;
    if (ticks <= most) break;
  }
  // At least three ticks, added in turn above and below.
  for (bool above = true; ticks < 3; above = !above, ++ticks) {
    // A two-tick scale of 20..25 gains a step above and becomes 20..30.
    if (above) {
      scale.highDb += scale.stepDb;
    } else {
      scale.lowDb -= scale.stepDb;
    }
  }
  return scale;
}

std::string TrendScaleText(double db, double stepDb) {
  const int decimals = stepDb < 1.0 - 1e-9 ? 1 : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, db);
  // A tick that is zero but for rounding, or a negative zero, would otherwise be labelled "-0".
  return std::string(text) == "-0" ? "0" : text;
}

double TrendTimeStep(double spanS, int widthPixels, int labelPixels) {
  static constexpr double kSteps[] = {5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600};
  for (double step : kSteps) {
    // Labels in minutes are whole minutes.
    if (spanS >= 120.0 && step < 60.0) continue;
    // For 600 s over 400 pixels and labels of 50, a step of 60 s gives 40 pixels, less than the 54
    // needed; 120 s gives 80 and is taken.
    const double pixels = widthPixels * step / spanS;
    if (pixels >= labelPixels + 2 * kGap) return step;
  }
  // No step leaves room, so only the two ends of the axis get ticks.
  return spanS;
}

std::string TrendSpanText(double seconds) {
  char text[32];
  if (seconds < 60.0) {
    std::snprintf(text, sizeof text, "%.0f s", seconds);
  } else {
    std::snprintf(text, sizeof text, "%.0f min", seconds / 60.0);
  }
  return text;
}

// Under half a second the figure would round to "-0 s".
std::string TrendTimeText(double agoS) { return agoS < 0.5 ? "now" : "-" + TrendSpanText(agoS); }

bool MerEqualsEvm(const TrendBuffer& trend) {
  if (trend.Size() == 0) return false;
  for (int k = 0; k < trend.Size(); ++k) {
    const TrendPoint& p = trend.At(k);
    // Two figures that are both not finite count as equal, since neither is drawn; one alone makes
    // the series differ.
    if (std::isfinite(p.evmDb) != std::isfinite(p.merDb)) return false;
    if (std::isfinite(p.evmDb) && std::fabs(p.evmDb - p.merDb) > kSameDb) return false;
  }
  return true;
}

POINT TrendPixel(const RECT& graph, const TrendScale& scale, double spanS, double nowS,
                 double timeS, double db) {
  const double width = graph.right - 1 - graph.left;
  const double height = graph.bottom - 1 - graph.top;
  // Time is not clamped, unlike the level: a point older than the span falls left of the graph and
  // is left to clipping, so the line keeps its slope at the edge. The span must not be zero, nor
  // the scale's ends equal.
  const double along = (timeS - (nowS - spanS)) / spanS;
  const double level = std::clamp((db - scale.lowDb) / (scale.highDb - scale.lowDb), 0.0, 1.0);
  return POINT{static_cast<LONG>(std::lround(graph.left + width * along)),
               static_cast<LONG>(std::lround(graph.bottom - 1 - height * level))};
}

std::vector<std::vector<POINT>> TrendLines(const TrendBuffer& trend, bool mer, const RECT& graph,
                                           const TrendScale& scale, double nowS) {
  std::vector<std::vector<POINT>> lines(1);
  for (int k = 0; k < trend.Size(); ++k) {
    const TrendPoint& p = trend.At(k);
    const double db = mer ? p.merDb : p.evmDb;
    if (!std::isfinite(db)) {
      // Several such figures in a row open just one new line, so no empty line is left in the
      // middle.
      if (!lines.back().empty()) lines.emplace_back();
      continue;
    }
    lines.back().push_back(TrendPixel(graph, scale, trend.SpanS(), nowS, p.timeS, db));
  }
  // Removes the line still waiting for a point, after a trailing gap or with an empty buffer.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::vector<POINT>> Dashed(const std::vector<std::vector<POINT>>& lines, int dash) {
  std::vector<std::vector<POINT>> dashes;
  // The pattern hangs on the pixel column, not on the distance along the line. With a dash of 4,
  // columns 0..3 are on and 4..7 off, so points at x = 0, 2, 5, 8, 9 give the dashes 0-2-5 and
  // 8-9.
  auto on = [dash](const POINT& p) { return (p.x / dash) % 2 == 0; };
  for (const std::vector<POINT>& line : lines) {
    if (line.size() == 1 && on(line[0])) dashes.push_back(line);
    bool open = false;
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
      if (!on(line[k])) {
        open = false;
        continue;
      }
      if (!open) dashes.push_back({line[k]});
      // The segment is kept whole even when it ends in an off column, so a long one is not cut.
      dashes.back().push_back(line[k + 1]);
      open = true;
    }
  }
  return dashes;
}

RECT TrendGraph(HDC dc, const RECT& area) {
  const SIZE scale = Extent(dc, kWidestScale);
  // Widths are reserved for the widest label rather than the current ones, so the graph's left
  // edge does not move when the scale changes.
  return RECT{area.left + 1 + kGap + scale.cx + kGap + kTick, area.top + 1, area.right - 1,
              area.bottom - 1 - scale.cy - kTick};
}

void DrawTrendStrip(HDC dc, const RECT& area, const TrendBuffer& trend, double limitDb,
                    double nowS) {
  if (area.right - area.left < 3 || area.bottom - area.top < 3) return;
  {
    const SelectedColours frame(dc, kFrameColour, kBackground);
    Rectangle(dc, area.left, area.top, area.right, area.bottom);
  }
  const RECT inner{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
  const RECT graph = TrendGraph(dc, area);
  // Too small for a graph: the empty frame stays.
  if (graph.right - graph.left < 2 || graph.bottom - graph.top < 2) return;
  const ClipTo inside(dc, inner);
  const KeptTextColours keptText(dc);
  SetBkColor(dc, kBackground);
  const int lineHeight = Extent(dc, "0").cy;
  const double spanS = trend.SpanS();

  // The scale: ticks and grid lines at each step, labels right-aligned left of the graph.
  const int ticksAtMost = std::max(1, (graph.bottom - graph.top - 1) / lineHeight + 1);
  const TrendScale scale = FitTrendScale(trend, limitDb, ticksAtMost);
  const int steps = static_cast<int>(std::lround((scale.highDb - scale.lowDb) / scale.stepDb));
  for (int k = 0; k <= steps; ++k) {
    const double db = scale.lowDb + k * scale.stepDb;
    const int y = TrendPixel(graph, scale, spanS, nowS, nowS, db).y;
    {
      const SelectedColours pen(dc, kFrameColour);
      Line(dc, graph.left - kTick, y, graph.left, y);
    }
    {
      const SelectedColours pen(dc, k == 0 || k == steps ? kFrameColour : kGridColour);
      Line(dc, graph.left, y, graph.right, y);
    }
    const std::string text = TrendScaleText(db, scale.stepDb);
    const int top = std::clamp(y - lineHeight / 2, inner.top, graph.bottom - lineHeight);
    Label(dc, graph.left - kTick - kGap - Extent(dc, text).cx, top, text, kFrameColour);
  }

  // The time axis: ticks back from now at the right edge, labels centred under them (the
  // rightmost kept inside the strip).
  const int graphWidth = graph.right - graph.left;
  const double step = TrendTimeStep(spanS, graphWidth, Extent(dc, kWidestTime).cx);
  int freeUntil = inner.right;  // labels are placed from the right, each left of the one before
  // The small allowance keeps the tick at the far end when the sum of steps rounds just past the
  // span.
  for (double ago = 0.0; ago <= spanS + 1e-9; ago += step) {
    const int x = TrendPixel(graph, scale, spanS, nowS, nowS - ago, scale.lowDb).x;
    {
      const SelectedColours pen(dc, kFrameColour);
      Line(dc, x, graph.bottom, x, graph.bottom + kTick);
    }
    const std::string text = TrendTimeText(ago);
    const int width = Extent(dc, text).cx;
    const int left = std::min(x - width / 2, inner.right - width);
    // The tick stays when its label has no room.
    if (left + width > freeUntil || left < inner.left) continue;
    Label(dc, left, graph.bottom + kTick, text, kFrameColour);
    freeUntil = left - kGap;
  }

  // Keeps the curves off the scale and the axis where points lie beyond the left edge.
  const ClipTo inGraph(dc, graph);
  // The limit is drawn before the curves, so they stay visible where they cross it.
  if (std::isfinite(limitDb)) {
    const SelectedColours pen(dc, kTrendLimitColour);
    const POINT at = TrendPixel(graph, scale, spanS, nowS, nowS, limitDb);
    Line(dc, graph.left, at.y, graph.right, at.y);
  }
  const bool same = MerEqualsEvm(trend);
  DrawLines(dc, TrendLines(trend, false, graph, scale, nowS), kTrendEvmColour);
  if (!same)
    DrawLines(dc, Dashed(TrendLines(trend, true, graph, scale, nowS), kDash), kTrendMerColour);

  // Under the scale's top line, which stays whole; a name that would run past the graph's end
  // is left out.
  struct Name {
    std::string text;
    COLORREF colour;
  };
  std::vector<Name> names;
  if (same) {
    names.push_back({"EVM = MER", kTrendEvmColour});
  } else {
    names.push_back({"EVM", kTrendEvmColour});
    names.push_back({"MER", kTrendMerColour});
  }
  if (std::isfinite(limitDb)) names.push_back({"limit", kTrendLimitColour});
  names.push_back({"last " + TrendSpanText(spanS), kFrameColour});
  int x = graph.left + 2;
  for (const Name& name : names) {
    const int width = Extent(dc, name.text).cx;
    // Stops at the first name that does not fit, so later, shorter ones are left out too.
    if (x + width > graph.right) break;
    Label(dc, x, graph.top + 1, name.text, name.colour);
    x += width + 8;
  }
}
