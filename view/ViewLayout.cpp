/*
 * Divides the client area by taking bands and columns off a remaining rectangle, whose final
 * extent is the plot. The order matters: each part is bounded by those taken before it, so the
 * strip ends at the panel and the colour bar above the strip. Edges are clamped so that a small
 * window gives empty rectangles rather than inverted ones.
 */
#include "view/ViewLayout.h"

#include <algorithm>
#include <cmath>

int TrendStripHeight(int clientHeight, int lineHeight) {
  return std::max(clientHeight / 5, 4 * lineHeight);
}

RECT SquarePlot(const RECT& area, double iSpan, double qSpan) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  // Written as !(x > 0) so that a span that is not a number is refused too.
  if (width <= 0 || height <= 0 || !(iSpan > 0.0) || !(qSpan > 0.0)) return area;
  const double scale = std::min(width / iSpan, height / qSpan);
  // The small allowance keeps a product that rounds just under a whole pixel from losing one. An
  // area of 400 x 300 with equal spans gives 300 x 300, starting 50 pixels in.
  const int plotWidth = std::min(width, static_cast<int>(std::floor(scale * iSpan + 1e-9)));
  const int plotHeight = std::min(height, static_cast<int>(std::floor(scale * qSpan + 1e-9)));
  const int left = area.left + (width - plotWidth) / 2;
  const int top = area.top + (height - plotHeight) / 2;
  return RECT{left, top, left + plotWidth, top + plotHeight};
}

ViewLayout LayOutView(const LayoutRequest& r) {
  ViewLayout layout{};
  const int width = std::max(r.clientWidth, 0);
  const int height = std::max(r.clientHeight, r.titleHeight);
  const int captionTop = std::max(r.titleHeight, height - r.titleHeight);
  RECT rest{0, r.titleHeight, width, height};
  if (r.panelWidth > 0) {
    const int panelLeft = std::max(0, width - r.panelWidth);
    layout.panel = RECT{panelLeft, r.titleHeight, width, captionTop};
    rest.right = panelLeft;
  }
  if (r.trend) {
    const int stripTop =
        std::max(r.titleHeight, captionTop - TrendStripHeight(r.clientHeight, r.titleHeight));
    layout.trend = RECT{0, stripTop, rest.right, captionTop};
    rest.bottom = stripTop;
  }
  if (r.legendWidth > 0) {
    const int legendLeft = std::max(rest.left, rest.right - r.legendWidth);
    // Without a strip the rest still reaches the client's bottom, so the bar is cut at the
    // caption's line.
    layout.legend = RECT{legendLeft, rest.top, rest.right, std::min(rest.bottom, captionTop)};
    rest.right = legendLeft;
  }
  if (r.axisLeft > 0 || r.axisBottom > 0) {
    rest.left = std::min(rest.right, rest.left + r.axisLeft);
    rest.bottom = std::max(rest.top, std::min(rest.bottom, captionTop) - r.axisBottom);
  }
  layout.plot = r.square ? SquarePlot(rest, r.iSpan, r.qSpan) : rest;
  // A square plot keeps the colour bar beside it.
  if (r.square && r.legendWidth > 0 && layout.plot.right + 1 < layout.legend.left) {
    // A plot spanning 85..505 beside a bar at 550..600 moves the bar to 506..556, its width
    // unchanged.
    const int left = layout.plot.right + 1;
    layout.legend.right = left + (layout.legend.right - layout.legend.left);
    layout.legend.left = left;
  }
  return layout;
}
