/*
 * Judges samples against the EVM limit in sample units, and draws rings and boxes in pixels
 * through PlotMapping. The test and the rings take their radius from the same function, so they
 * agree on the limit. To mark the outside samples, the scope's values are copied, tested, and each
 * index returned is drawn again and boxed.
 */
#include "view/EvmRingView.h"

#include <algorithm>
#include <cmath>

#include "view/DcScope.h"

double EvmRingRadius(const EvmReference& reference, double limitDb) {
  // With power 10000 and a limit of 20 dB the radius is 100 * 0.1 = 10 sample units.
  return std::sqrt(reference.power) * std::pow(10.0, -limitDb / 20.0);
}

std::vector<int> SamplesOutsideRings(const EvmReference& reference, double limitDb,
                                     const double* iValues, const double* qValues, int count) {
  const double radius = EvmRingRadius(reference, limitDb);
  const double limit = radius * radius;
  const std::vector<IdealPoint> points = IdealPoints(reference);
  std::vector<int> outside;
  for (int k = 0; k < count; ++k) {
    bool inside = false;
    for (const IdealPoint& p : points) {
      const double di = iValues[k] - p.i;
      const double dq = qValues[k] - p.q;
      if (di * di + dq * dq <= limit) {
        inside = true;
        break;
      }
    }
    // Without ideal points every sample ends up here.
    if (!inside) outside.push_back(k);
  }
  return outside;
}

void DrawEvmRings(HDC dc, const PlotMapping& plot, const EvmReference& reference, double limitDb) {
  const ClipTo clip(dc, plot.Area());
  const SelectedColours colours(dc, kEvmRingColour);
  const double radius = EvmRingRadius(reference, limitDb);
  for (const IdealPoint& p : IdealPoints(reference)) {
    const int left = plot.X(p.i - radius);
    const int right = plot.X(p.i + radius) + 1;  // the rectangle leaves out its right edge
    const int top = plot.Y(p.q + radius);
    const int bottom = plot.Y(p.q - radius) + 1;
    Arc(dc, left, top, right, bottom, right, top, right, top);  // start = end: the whole ring
  }
}

void DrawSamplesOutsideRings(HDC dc, CScope& scope, const EvmReference& reference, double limitDb) {
  // The shorter channel sets the count, so each index read exists in both.
  const int count = std::min(scope.iSamples.GetCount(), scope.qSamples.GetCount());
  std::vector<double> iValues(static_cast<std::size_t>(count));
  std::vector<double> qValues(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    iValues[static_cast<std::size_t>(k)] = scope.iSamples.At(k);
    qValues[static_cast<std::size_t>(k)] = scope.qSamples.At(k);
  }
  const PlotMapping plot = PlotMapping::Of(scope);
  const ClipTo clip(dc, plot.Area());
  const SelectedColours colours(dc, kOutsideRingColour);
  for (int k : SamplesOutsideRings(reference, limitDb, iValues.data(), qValues.data(), count)) {
    scope.DrawSample(dc, k);
    const std::size_t at = static_cast<std::size_t>(k);
    DrawMarkerBox(dc, plot, plot.X(iValues[at]), plot.Y(qValues[at]));
  }
}

// The marker covers x - halfW .. x + halfW - 1 and y - halfH .. y + halfH - 1 (its rectangle
// leaves out its right and bottom edges); the box runs two pixels outside that.
void DrawMarkerBox(HDC dc, const PlotMapping& plot, int x, int y) {
  // A marker 4 wide at x = 10 covers 8 to 11; the sides fall on 6 and 13, leaving pixels 7 and 12
  // clear.
  const int halfW = plot.markerWidth / 2;
  const int halfH = plot.markerHeight / 2;
  const int left = x - halfW - 2, right = x + halfW + 1;
  const int top = y - halfH - 2, bottom = y + halfH + 1;
  // The first corner comes again at the end because Polyline does not close a figure.
  const POINT box[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
  Polyline(dc, box, 5);
}
