#pragma once
// The scope's plot drawn in the 600 x 400 client area of the display tests (title band 16
// high, markers 2 x 2), and a device context of the window for a piece to draw into after.
#include <utility>
#include <vector>

#include "tests/display/PlotWindow.h"
#include "view/PlotMapping.h"

inline constexpr COLORREF kGridPixel = RGB(255, 255, 255);

class DrawnPlot {
 public:
  using Sample = std::pair<double, double>;

  DrawnPlot(std::int32_t formatCode, const std::vector<Sample>& samples) : plot(600, 400) {
    CScope& scope = *plot.scope;
    for (const auto& [i, q] : samples) {
      scope.iSamples.Add(i);
      scope.qSamples.Add(q);
    }
    scope.formatCode = formatCode;
    scope.Draw(plot.window);
    dc = GetDC(plot.window);
  }
  ~DrawnPlot() { Done(); }
  DrawnPlot(const DrawnPlot&) = delete;
  DrawnPlot& operator=(const DrawnPlot&) = delete;

  // Gives the device context back, so that the window's image holds what was drawn.
  void Done() {
    if (dc) ReleaseDC(plot.window, dc);
    dc = nullptr;
  }
  COLORREF Pixel(int x, int y) {
    Done();
    return plot.Pixel(x, y);
  }
  CScope& Scope() { return *plot.scope; }
  PlotMapping Mapping() const { return PlotMapping::Of(*plot.scope); }

  PlotWindow plot;
  HDC dc = nullptr;
};
