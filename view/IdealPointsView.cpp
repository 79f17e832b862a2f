/*
 * Draws each ideal point as two crossing lines, clipped to the plot, with arms that follow the
 * marker's width.
 */
#include "view/IdealPointsView.h"

#include "view/DcScope.h"

int IdealCrossArm(const PlotMapping& plot) { return plot.markerWidth + 1; }

void DrawIdealPoints(HDC dc, const PlotMapping& plot, const EvmReference& reference) {
  const ClipTo clip(dc, plot.Area());
  const SelectedColours colours(dc, kIdealPointColour);
  const int arm = IdealCrossArm(plot);
  for (const IdealPoint& p : IdealPoints(reference)) {
    const int x = plot.X(p.i);
    const int y = plot.Y(p.q);
    // With arm 5 and x = 100 the line covers 95 to 105.
    MoveToEx(dc, x - arm, y, nullptr);
    LineTo(dc, x + arm + 1, y);  // LineTo leaves out its end
    MoveToEx(dc, x, y - arm, nullptr);
    LineTo(dc, x, y + arm + 1);
  }
}
