#include "view/TrendStrip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "view/DcScope.h"

namespace {

constexpr COLORREF kFrameColour = RGB(160, 160, 160);
constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr double kScaleStepDb = 10.0;

void Label(HDC dc, int x, int y, const char* text, COLORREF colour, int* width) {
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  *width = size.cx;
}

void DrawLines(HDC dc, const std::vector<std::vector<POINT>>& lines, COLORREF colour) {
  const SelectedColours pen(dc, colour);
  for (const std::vector<POINT>& line : lines) {
    if (line.size() >= 2) Polyline(dc, line.data(), static_cast<int>(line.size()));
    // Polyline leaves out its last point: the newest figure (or a lone one) is one pixel.
    MoveToEx(dc, line.back().x, line.back().y, nullptr);
    LineTo(dc, line.back().x + 1, line.back().y);
  }
}

}  // namespace

TrendScale TrendScaleOf(const TrendBuffer& trend, double limitDb) {
  double highest = std::isfinite(limitDb) ? limitDb : 0.0;
  for (int k = 0; k < trend.Size(); ++k) {
    const TrendPoint& p = trend.At(k);
    if (std::isfinite(p.evmDb)) highest = std::max(highest, p.evmDb);
    if (std::isfinite(p.merDb)) highest = std::max(highest, p.merDb);
  }
  const double high = std::ceil(highest / kScaleStepDb) * kScaleStepDb;
  return TrendScale{0.0, std::max(high, kScaleStepDb)};
}

POINT TrendPixel(const RECT& graph, const TrendScale& scale, double spanS, double nowS,
                 double timeS, double db) {
  const double width = graph.right - 1 - graph.left;
  const double height = graph.bottom - 1 - graph.top;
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
      if (!lines.back().empty()) lines.emplace_back();
      continue;
    }
    lines.back().push_back(TrendPixel(graph, scale, trend.SpanS(), nowS, p.timeS, db));
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

void DrawTrendStrip(HDC dc, const RECT& area, const TrendBuffer& trend, double limitDb,
                    double nowS) {
  if (area.right - area.left < 3 || area.bottom - area.top < 3) return;
  {
    const SelectedColours frame(dc, kFrameColour, kBackground);
    Rectangle(dc, area.left, area.top, area.right, area.bottom);
  }
  const RECT graph{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
  const ClipTo inside(dc, graph);
  const TrendScale scale = TrendScaleOf(trend, limitDb);
  if (std::isfinite(limitDb)) {
    const SelectedColours pen(dc, kTrendLimitColour);
    const POINT at = TrendPixel(graph, scale, trend.SpanS(), nowS, nowS, limitDb);
    MoveToEx(dc, graph.left, at.y, nullptr);
    LineTo(dc, graph.right, at.y);
  }
  DrawLines(dc, TrendLines(trend, true, graph, scale, nowS), kTrendMerColour);
  DrawLines(dc, TrendLines(trend, false, graph, scale, nowS), kTrendEvmColour);

  SetBkColor(dc, kBackground);
  int x = graph.left + 2;
  int width = 0;
  Label(dc, x, graph.top, "EVM", kTrendEvmColour, &width);
  x += width + 8;
  Label(dc, x, graph.top, "MER", kTrendMerColour, &width);
  x += width + 8;
  char top[32];
  std::snprintf(top, sizeof top, "%.0f dB", scale.highDb);
  Label(dc, x, graph.top, top, kFrameColour, &width);
}
