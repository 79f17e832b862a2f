// The analyser's tools over the plot: a click picks the sample under the pointer (its readout
// and mark stay until the next click or Escape), the wheel zooms about the pointer, a drag
// pans, and Home or View > Reset Zoom shows the whole range again. Each redraws the frame
// shown at once, also while it is held.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/CApp.h"
#include "view/PlotMapping.h"
#include "view/PlotMarks.h"

namespace {

constexpr double kFull = 255.0;
// The smallest span of sample values the plot zooms in to.
constexpr double kLeastSpan = 4.0;
// Each notch of the wheel away from the user shows this share of the span.
constexpr double kZoomPerNotch = 0.8;
// A press that moves no farther than this is a click, not a drag.
constexpr int kClickSlop = 3;

int PointX(LPARAM point) {
  return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(point)));
}
int PointY(LPARAM point) {
  return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(point)));
}

// The sample value at a pixel of one axis of the last drawing (the inverse of MapToPixel).
double ValueAt(int pixel, double lo, double hi, int pixLo, int pixHi) {
  if (pixHi == pixLo) return lo;
  return lo + (pixel - pixLo) * (hi - lo) / (pixHi - pixLo);
}

// lo..hi moved back inside 0..255 and no wider than it.
void KeepInside(double& lo, double& hi) {
  const double span = std::min(hi - lo, kFull);
  lo = std::clamp(lo, 0.0, kFull - span);
  hi = lo + span;
}

}  // namespace

// A frame is on the screen to act on: drawn, and real-time update or replay going on (a
// stopped window is black).
bool CApp::FrameOnScreen() const {
  return scope->hasPlot != 0 && !book.shownI.empty() && (scope->connected != 0 || Replaying());
}

void CApp::Redraw(HWND window) {
  if (!FrameOnScreen()) return;
  if (Replaying() || !view.hold) {
    DrawShown(window);
    return;
  }
  // Held while fetching goes on: the scope holds the latest frame; the one shown goes in for
  // the drawing, with the figures its band named, and the latest comes back after.
  std::vector<double> latestI(scope->iSamples.GetValues(),
                              scope->iSamples.GetValues() + scope->iSamples.GetCount());
  std::vector<double> latestQ(scope->qSamples.GetValues(),
                              scope->qSamples.GetValues() + scope->qSamples.GetCount());
  const ShownTitle latest{scope->formatCode, scope->statsEnabled, scope->evmDb,
                          scope->evmMinDb,   scope->evmMaxDb,     scope->evmAvgDb};
  auto put = [this](const std::vector<double>& i, const std::vector<double>& q,
                    const ShownTitle& title) {
    scope->iSamples.DeleteAll();
    scope->qSamples.DeleteAll();
    for (std::size_t k = 0; k < i.size() && k < q.size(); ++k) {
      scope->iSamples.Add(i[k]);
      scope->qSamples.Add(q[k]);
    }
    scope->formatCode = title.formatCode;
    scope->statsEnabled = title.statsEnabled;
    scope->evmDb = title.evmDb;
    scope->evmMinDb = title.evmMinDb;
    scope->evmMaxDb = title.evmMaxDb;
    scope->evmAvgDb = title.evmAvgDb;
  };
  put(book.shownI, book.shownQ, shownTitle);
  DrawShown(window);
  put(latestI, latestQ, latest);
}

void CApp::ResetZoom(HWND window) {
  if (range.Full()) return;
  range = PlotRange{};
  Redraw(window);
}

void CApp::Pick(HWND window, int x, int y) {
  const PlotMapping plot = PlotMapping::Of(*scope);
  const int nearest = NearestSample(
      plot, book.shownI.data(), book.shownQ.data(),
      static_cast<int>(std::min(book.shownI.size(), book.shownQ.size())), x, y, PickReach(plot));
  if (nearest == picked) return;
  picked = nearest;
  Redraw(window);
}

// The value under the pointer stays where it is; both axes zoom alike.
void CApp::ZoomAt(HWND window, int x, int y, int turn) {
  const PlotMapping plot = PlotMapping::Of(*scope);
  const RECT area = plot.Area();
  if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) return;
  const double factor = std::pow(kZoomPerNotch, static_cast<double>(turn) / WHEEL_DELTA);
  auto zoom = [factor](double& lo, double& hi, double at) {
    const double span = std::clamp((hi - lo) * factor, kLeastSpan, kFull);
    const double share = (at - lo) / (hi - lo);
    lo = at - share * span;
    hi = lo + span;
    KeepInside(lo, hi);
  };
  PlotRange zoomed = range;
  zoom(zoomed.iMin, zoomed.iMax, ValueAt(x, plot.xMin, plot.xMax, plot.left, plot.right));
  zoom(zoomed.qMin, zoomed.qMax, ValueAt(y, plot.yMin, plot.yMax, plot.bottom, plot.top));
  // A whole range is exactly the start values again.
  if (zoomed.iMax - zoomed.iMin >= kFull && zoomed.qMax - zoomed.qMin >= kFull)
    zoomed = PlotRange{};
  range = zoomed;
  Redraw(window);
}

// The range as it was at the press, moved with the pointer: what was under it stays under it.
void CApp::PanBy(HWND window, int dx, int dy) {
  const PlotMapping plot = PlotMapping::Of(*scope);
  if (plot.right == plot.left || plot.bottom == plot.top) return;
  PlotRange moved = drag.from;
  const double di = -dx * (moved.iMax - moved.iMin) / (plot.right - plot.left);
  const double dq = -dy * (moved.qMax - moved.qMin) / (plot.top - plot.bottom);
  moved.iMin += di;
  moved.iMax += di;
  moved.qMin += dq;
  moved.qMax += dq;
  KeepInside(moved.iMin, moved.iMax);
  KeepInside(moved.qMin, moved.qMax);
  range = moved;
  Redraw(window);
}

void CApp::OnMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!FrameOnScreen()) return;
  switch (message) {
    case WM_LBUTTONDOWN:
      drag = Drag{true, false, PointX(lParam), PointY(lParam), range};
      break;
    case WM_MOUSEMOVE: {
      if (!drag.down || !(wParam & MK_LBUTTON)) return;
      const int dx = PointX(lParam) - drag.x, dy = PointY(lParam) - drag.y;
      if (!drag.moved && std::abs(dx) <= kClickSlop && std::abs(dy) <= kClickSlop) return;
      drag.moved = true;
      if (!drag.from.Full()) PanBy(window, dx, dy);
      break;
    }
    case WM_LBUTTONUP: {
      const bool click = drag.down && !drag.moved;
      drag = Drag{};
      if (click) Pick(window, PointX(lParam), PointY(lParam));
      break;
    }
    case WM_MOUSEWHEEL: {
      POINT point{PointX(lParam), PointY(lParam)};
      ScreenToClient(window, &point);
      ZoomAt(window, point.x, point.y, static_cast<std::int16_t>(HIWORD(wParam)));
      break;
    }
    default:
      break;
  }
}
