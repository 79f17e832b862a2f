// The composition of the view pieces: the layout the scope draws its plot into, and over the
// plot the persistence map, the EVM rings with the samples outside them, the ideal points,
// the peak marker and the sample picked with the mouse; the feed dimmed when it is stale; the
// measurements panel, the colour bar, the axis labels and the trend strip beside, under and
// below it.
#include <cstring>
#include <string>
#include <vector>

#include "analysis/FrameAnalysis.h"
#include "app/CApp.h"
#include "foundation/UtcTime.h"
#include "platform/Gdi.h"
#include "view/AxisLabels.h"
#include "view/DensityLegend.h"
#include "view/DimmedPlot.h"
#include "view/EvmRingView.h"
#include "view/IdealPointsView.h"
#include "view/MeasurementsPanel.h"
#include "view/PlotMarks.h"
#include "view/SampleReadout.h"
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

// What the pieces ask for, in the window's font.
struct Room {
  int panel, legend;
  AxisMargins axes;
};

Room RoomOf(HDC dc) { return Room{PanelWidth(dc), DensityLegendWidth(dc), AxisLabelMargins(dc)}; }

LayoutRequest RequestOf(const CScope& scope, const ViewOptions& view, const Room& room,
                        int clientWidth, int clientHeight, int titleHeight) {
  LayoutRequest request;
  request.clientWidth = clientWidth;
  request.clientHeight = clientHeight;
  request.titleHeight = titleHeight;
  request.panelWidth = view.measurements ? PanelWidthIn(room.panel, clientWidth) : 0;
  request.trend = view.trend;
  request.square = view.squareAspect;
  request.iSpan = scope.xMax - scope.xMin;
  request.qSpan = scope.yMax - scope.yMin;
  request.legendWidth = view.persistence ? room.legend : 0;
  request.axisLeft = view.axisLabels ? room.axes.left : 0;
  request.axisBottom = view.axisLabels ? room.axes.bottom : 0;
  return request;
}

}  // namespace

// With nothing switched on the scope lays out its plot by itself, as it always has.
void CApp::LayOutPlot(HWND window) {
  scope->xMin = range.iMin;
  scope->xMax = range.iMax;
  scope->yMin = range.qMin;
  scope->yMax = range.qMax;
  scope->clipSamplesToPlot = !range.Full();
  if (!view.AnyDrawn()) {
    scope->plotLayout = nullptr;
    return;
  }
  HDC dc = GetDC(window);
  const Room room = RoomOf(dc);
  ReleaseDC(window, dc);
  scope->plotLayout = [this, room](int width, int height, int titleHeight) {
    return LayOutView(RequestOf(*scope, view, room, width, height, titleHeight)).plot;
  };
}

void CApp::DrawViews(HWND window) {
  HDC dc = GetDC(window);
  const ViewLayout layout = LayOutView(
      RequestOf(*scope, view, RoomOf(dc), scope->clientWidth, scope->clientHeight, LineHeight(dc)));
  const PlotMapping plot = PlotMapping::Of(*scope);
  const EvmReference* reference = FrameReference(scope->formatCode);
  const double limitDb = view.EvmLimitDb();
  const int count = static_cast<int>(book.shownI.size());
  if (view.persistence) {
    densityImage.Update(book.density);
    densityImage.Draw(dc, plot);
  }
  if (view.evmRing && reference) {
    DrawEvmRings(dc, plot, *reference, limitDb);
    DrawSamplesOutsideRings(dc, *scope, *reference, limitDb);
  }
  if (view.idealPoints && reference) DrawIdealPoints(dc, plot, *reference);
  const int peak = book.shownFigures.hasConstellation ? book.shownFigures.peakIndex : -1;
  if (view.peakMarker && peak >= 0 && peak < count) {
    DrawPeakMark(dc, plot, book.shownI[static_cast<std::size_t>(peak)],
                 book.shownQ[static_cast<std::size_t>(peak)]);
  }
  const bool hasPicked = picked >= 0 && picked < count;
  SampleReadout readout;
  if (hasPicked) {
    readout =
        ReadSample(book.shownFormatCode, book.shownI.data(), book.shownQ.data(), count, picked);
    DrawPickedMark(dc, plot, readout.i, readout.q);
  }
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
    data.hasPicked = hasPicked;
    data.picked = readout;
    std::vector<PanelLine> lines = PanelLines(data);
    if (Replaying() && recording->position >= 0) {
      const int k = recording->position;
      const std::string place = ReplayLabels().back();
      const std::string time = recording->Time(k).empty() ? "-" : recording->Time(k);
      // Without a label the time runs over the panel's width, on a line of its own.
      lines.insert(lines.begin(), {PanelLine{"", recording->Name(k), false, kRankFrameName},
                                   PanelLine{"", place, false, kRankFrameName},
                                   PanelLine{"", "recorded " + time, false, kRankFrameName}});
    }
    DrawPanel(dc, layout.panel, lines);
  } else if (hasPicked) {
    // Without the panel, the readout in a box at the plot's top left.
    const RECT area = plot.Area();
    const std::vector<PanelLine> lines = PickedLines(readout);
    RECT box = PanelBox(dc, area.left + 1, area.top + 1, lines);
    box.right = std::min(box.right, area.right);
    box.bottom = std::min(box.bottom, area.bottom);
    DrawPanel(dc, box, lines);
  }
  if (view.persistence) DrawDensityLegend(dc, layout.legend, densityImage.MaxCount());
  if (view.axisLabels) DrawAxisLabels(dc, plot, reference);
  if (view.trend) DrawTrendStrip(dc, layout.trend, book.trend, limitDb, MonotonicSeconds());
  ReleaseDC(window, dc);
}
