/*
 * Finds the sample nearest to a pixel and draws two marks over the plot, a sight with four arms
 * and a diamond. Both work in pixels through PlotMapping, and the sizes follow the marker's width.
 */
#include "view/PlotMarks.h"

#include <algorithm>

#include "view/DcScope.h"

namespace {

// The size of the marks, from the marker's: the gap and arm of the sight, the half-diagonal
// of the diamond.
int Gap(const PlotMapping& plot) { return plot.markerWidth / 2 + 3; }
int Arm(const PlotMapping& plot) { return 3 * plot.markerWidth + 4; }

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

}  // namespace

// A marker 3 wide gives 8 pixels; up to 2 wide the floor of 6 holds.
int PickReach(const PlotMapping& plot) { return std::max(6, 2 * plot.markerWidth + 2); }

int NearestSample(const PlotMapping& plot, const double* iValues, const double* qValues, int count,
                  int x, int y, int reach) {
  const RECT area = plot.Area();
  if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) return -1;
  int nearest = -1;
  long best = static_cast<long>(reach) * reach;
  for (int k = 0; k < count; ++k) {
    const long dx = plot.X(iValues[k]) - x;
    const long dy = plot.Y(qValues[k]) - y;
    const long distance = dx * dx + dy * dy;
    // A sample exactly at the reach counts only while none is found; on later ties the earlier
    // sample stays.
    if (distance < best || (distance == best && nearest < 0)) {
      best = distance;
      nearest = k;
    }
  }
  return nearest;
}

void DrawPickedMark(HDC dc, const PlotMapping& plot, double i, double q) {
  const ClipTo clip(dc, plot.Area());
  const SelectedColours colours(dc, kPickedMarkColour);
  const int x = plot.X(i), y = plot.Y(q);
  // Each arm covers the pixels gap .. reach from the centre (LineTo leaves out its end).
  const int gap = Gap(plot), reach = gap + Arm(plot) - 1;
  // With markerWidth 4 the gap is 5 and the reach 20, so this arm covers x - 20 to x - 5.
  Line(dc, x - reach, y, x - gap + 1, y);
  Line(dc, x + reach, y, x + gap - 1, y);
  Line(dc, x, y - reach, x, y - gap + 1);
  Line(dc, x, y + reach, x, y + gap - 1);
}

void DrawPeakMark(HDC dc, const PlotMapping& plot, double i, double q) {
  const ClipTo clip(dc, plot.Area());
  const SelectedColours colours(dc, kPeakMarkColour);
  const int x = plot.X(i), y = plot.Y(q);
  const int r = Gap(plot) + 2;
  const POINT diamond[] = {{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}, {x, y - r}};
  Polyline(dc, diamond, 5);
}
