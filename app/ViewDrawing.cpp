// The composition of the view pieces: the layout the scope draws its plot into, and over the
// plot the persistence map, the EVM rings with the samples outside them, and the ideal
// points; the feed dimmed when it is stale; the measurements panel and the trend strip
// beside and below it.
#include <cstring>
#include <string>
#include <vector>

#include "analysis/FrameAnalysis.h"
#include "app/CApp.h"
#include "foundation/UtcTime.h"
#include "platform/Gdi.h"
#include "view/DimmedPlot.h"
#include "view/EvmRingView.h"
#include "view/IdealPointsView.h"
#include "view/MeasurementsPanel.h"
#include "view/TrendStrip.h"
#include "view/ViewLayout.h"

namespace {

// The text whose height is the title band's, as the scope measures it.
constexpr char kTitleProbe[] = "RDX-7310";

int LineHeight(HDC dc) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, kTitleProbe, static_cast<int>(std::strlen(kTitleProbe)), &size);
  return size.cy;
}

LayoutRequest RequestOf(const CScope& scope, const ViewOptions& view, int panelWidth,
                        int titleHeight) {
  LayoutRequest request;
  request.clientWidth = scope.clientWidth;
  request.clientHeight = scope.clientHeight;
  request.titleHeight = titleHeight;
  request.panelWidth = view.measurements ? panelWidth : 0;
  request.trend = view.trend;
  request.square = view.squareAspect;
  request.iSpan = scope.xMax - scope.xMin;
  request.qSpan = scope.yMax - scope.yMin;
  return request;
}

}  // namespace

// With nothing switched on the scope lays out its plot by itself, as it always has.
void CApp::LayOutPlot(HWND window) {
  if (!view.AnyDrawn()) {
    scope->plotLayout = nullptr;
    return;
  }
  HDC dc = GetDC(window);
  const int panelWidth = PanelWidth(dc);
  ReleaseDC(window, dc);
  scope->plotLayout = [this, panelWidth](int width, int height, int titleHeight) {
    LayoutRequest request = RequestOf(*scope, view, panelWidth, titleHeight);
    request.clientWidth = width;
    request.clientHeight = height;
    return LayOutView(request).plot;
  };
}

void CApp::DrawViews(HWND window) {
  HDC dc = GetDC(window);
  const ViewLayout layout = LayOutView(RequestOf(*scope, view, PanelWidth(dc), LineHeight(dc)));
  const PlotMapping plot = PlotMapping::Of(*scope);
  const EvmReference* reference = FrameReference(scope->formatCode);
  const double limitDb = view.EvmLimitDb();
  if (view.persistence) {
    densityImage.Update(book.density);
    densityImage.Draw(dc, plot);
  }
  if (view.evmRing && reference) {
    DrawEvmRings(dc, plot, *reference, limitDb);
    DrawSamplesOutsideRings(dc, *scope, *reference, limitDb);
  }
  if (view.idealPoints && reference) DrawIdealPoints(dc, plot, *reference);
  if (view.measurements) {
    // A stuck modem is never to be taken for a clean signal.
    if (book.Stale()) DimPlot(dc, plot.Area());
    PanelData data;
    data.hasFrame = book.shown.length > 0;
    data.formatCode = book.shownFormatCode;
    data.figures = book.shownFigures;
    data.evmDb = scope->evmDb;
    data.statsEnabled = scope->statsEnabled == 1;
    data.evmMaxDb = scope->evmMaxDb;
    data.evmMinDb = scope->evmMinDb;
    data.evmAvgDb = scope->evmAvgDb;
    data.frameAgeS =
        book.shown.timeMs > 0 ? static_cast<double>(UtcNowMs() - book.shown.timeMs) / 1000.0 : -1.0;
    data.lastFetchMs =
        Replaying() || book.fetched + book.failed == 0 ? -1.0 : book.lastFetchS * 1000.0;
    data.fetched = book.fetched;
    data.failed = book.failed;
    data.repeated = book.repeated;
    data.repeatsInARow = book.repeatsInRow;
    std::vector<PanelLine> lines = PanelLines(data);
    if (Replaying() && recording->position >= 0) {
      const int k = recording->position;
      const std::string place = ReplayLabels().back();
      const std::string time = recording->Time(k).empty() ? "-" : recording->Time(k);
      // Without a label the time runs over the panel's width, on a line of its own.
      lines.insert(lines.begin(), {PanelLine{"", recording->Name(k)}, PanelLine{"", place},
                                   PanelLine{"", "recorded " + time}});
    }
    DrawPanel(dc, layout.panel, lines);
  }
  if (view.trend) DrawTrendStrip(dc, layout.trend, book.trend, limitDb, MonotonicSeconds());
  ReleaseDC(window, dc);
}
