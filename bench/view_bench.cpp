// One redraw of the window with every added view piece on (ideal points, EVM rings and the
// markers outside them, the density map of the last 32 frames with its colour bar, the peak
// and the picked sample's marks, the measurements panel, the axis labels, the trend strip of
// 10 minutes, square aspect) next to the plain redraw of the same frame, in one binary and in
// CPU time, with the ratio printed at the end. "AllPieces" colours the density image afresh,
// as a new frame makes it do; "AllPiecesCached" finds it current, as a redraw without a new
// frame does. The frame's figures are computed once (analysis_bench times them). OnePiece
// times each piece by itself. AllPiecesBesideBarePainter and PanelBesideBarePainter time the
// whole redraw and the panel alone beside floors that draw the same pictures with QPainter
// alone, with the ratios to them and the goal at the end.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "analysis/DensityMap.h"
#include "bench/BarePainter.h"
#include "bench/SideBySide.h"
#include "analysis/FrameAnalysis.h"
#include "analysis/TrendBuffer.h"
#include "display/CScope.h"
#include "link/FrameNames.h"
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "sim/FrameSynth.h"
#include "view/AxisLabels.h"
#include "view/DensityLegend.h"
#include "view/DensityView.h"
#include "view/EvmRingView.h"
#include "view/IdealPointsView.h"
#include "view/MeasurementsPanel.h"
#include "view/PlotMarks.h"
#include "view/SampleReadout.h"
#include "view/TrendStrip.h"
#include "view/ViewLayout.h"

namespace {

constexpr double kLimitDb = 20.0;
constexpr int kPicked = 100;
constexpr double kNowS = 599.0;
constexpr char kCaption[] = "Rack 4, modem 2";
// The goal of the redraws beside their floors, and how many calls of each a batch times.
constexpr double kGoal = 1.3;
constexpr int kBatch = 4;

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(int width, int height) {
  static const bool registered = [] {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = PlainProc;
    windowClass.hInstance = GetModuleInstance();
    windowClass.hbrBackground = CreateSolidBrush(PALETTERGB(0, 0, 0));
    windowClass.lpszClassName = "ViewBench";
    return RegisterClassExA(&windowClass) != 0;
  }();
  if (!registered) return nullptr;
  HWND window =
      CreateWindowExA(0, "ViewBench", "view", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      width, height, nullptr, nullptr, GetModuleInstance(), nullptr);
  ShowWindow(window, SW_SHOW);
  return window;
}

// A window and its scope holding a 16QAM frame of model 0 at 25 dB, with statistics on; the
// density map holds 32 frames and the trend 10 minutes of one frame a second.
struct Bench {
  Bench() : window(MakeWindow(800, 600)), scope(window) {
    RECT client{};
    GetClientRect(window, &client);
    scope.clientWidth = client.right - client.left;
    scope.clientHeight = client.bottom - client.top;
    scope.address = "127.0.0.1:2121";
    scope.SetCaption(kCaption);
    FrameSynth synth(7);
    unsigned char frame[kLongFrameBytes];
    std::vector<std::vector<double>> frames;
    for (int k = 0; k < DensityMap::kFrames; ++k) {
      synth.Make(0, 5, 25.0, frame);
      scope.iSamples.DeleteAll();  // as each fetch does: the arrays hold one frame
      scope.qSamples.DeleteAll();
      scope.DecodeFrame(frame, kLongFrameBytes);
      frames.emplace_back(scope.iSamples.GetValues(), scope.iSamples.GetValues() + kFramePairs);
      frames.emplace_back(scope.qSamples.GetValues(), scope.qSamples.GetValues() + kFramePairs);
    }
    // Two maps of the same frames, the second counted once more from empty: changing between
    // them colours the image afresh (their generations differ), as a new frame does, over the
    // same picture.
    auto count = [&](DensityMap& map) {
      map.Clear();
      for (std::size_t k = 0; k < frames.size(); k += 2) {
        map.AddFrame(frames[k].data(), frames[k + 1].data(), kFramePairs);
      }
    };
    count(density[0]);
    count(density[1]);
    count(density[1]);
    scope.EnableStats();
    for (int t = 0; t < 600; ++t) trend.Add(t, 25.0 + (t % 7) * 0.1, 25.5 + (t % 5) * 0.1);
    panel.hasFrame = true;
    panel.formatCode = scope.formatCode;
    panel.figures =
        AnalyseFrame(scope.formatCode, &scope.iSamples.At(0), &scope.qSamples.At(0), kFramePairs);
    panel.evmDb = scope.evmDb;
    panel.statsEnabled = true;
    panel.fetched = 600;
    panel.hasPicked = true;
    panel.picked = ReadSample(scope.formatCode, &scope.iSamples.At(0), &scope.qSamples.At(0),
                              kFramePairs, kPicked);
  }
  ~Bench() { DestroyWindow(window); }

  // The composition a window makes with every piece on.
  void DrawWithPieces(bool freshDensity) {
    LayOut();
    scope.Draw(window);
    HDC dc = GetDC(window);
    if (freshDensity) shown = 1 - shown;
    for (int piece = 0; piece < kPieces; ++piece) DrawPiece(dc, piece);
    ReleaseDC(window, dc);
  }

  void LayOut() {
    HDC probe = GetDC(window);
    const int panelWidth = PanelWidth(probe);
    const int legendWidth = DensityLegendWidth(probe);
    const AxisMargins axes = AxisLabelMargins(probe);
    ReleaseDC(window, probe);
    scope.plotLayout = [=, this](int width, int height, int titleHeight) {
      layout = LayOutView({.clientWidth = width,
                           .clientHeight = height,
                           .titleHeight = titleHeight,
                           .panelWidth = PanelWidthIn(panelWidth, width),
                           .trend = true,
                           .square = true,
                           .legendWidth = legendWidth,
                           .axisLeft = axes.left,
                           .axisBottom = axes.bottom});
      return layout.plot;
    };
  }

  static constexpr int kPieces = 10;
  static constexpr const char* kPieceNames[kPieces] = {
      "density map",   "EVM rings", "markers outside", "ideal points", "peak marker",
      "picked sample", "panel",     "colour bar",      "axis labels",  "trend strip"};

  void DrawPiece(HDC dc, int piece) {
    const PlotMapping plot = PlotMapping::Of(scope);
    const EvmReference& reference = *FrameReference(scope.formatCode);
    switch (piece) {
      case 0:
        image.Update(Density());
        image.Draw(dc, plot);
        break;
      case 1:
        DrawEvmRings(dc, plot, reference, kLimitDb);
        break;
      case 2:
        DrawSamplesOutsideRings(dc, scope, reference, kLimitDb);
        break;
      case 3:
        DrawIdealPoints(dc, plot, reference);
        break;
      case 4:
        DrawPeakMark(dc, plot, scope.iSamples.At(panel.figures.peakIndex),
                     scope.qSamples.At(panel.figures.peakIndex));
        break;
      case 5:
        DrawPickedMark(dc, plot, panel.picked.i, panel.picked.q);
        break;
      case 6:
        DrawPanel(dc, layout.panel, PanelLines(panel));
        break;
      case 7:
        DrawDensityLegend(dc, layout.legend, image.MaxCount());
        break;
      case 8:
        DrawAxisLabels(dc, plot, &reference);
        break;
      default:
        DrawTrendStrip(dc, layout.trend, trend, kLimitDb, kNowS);
    }
  }

  HWND window;
  CScope scope;
  DensityMap density[2];
  int shown = 0;
  const DensityMap& Density() const { return density[shown]; }
  DensityImage image;
  TrendBuffer trend;
  PanelData panel;
  ViewLayout layout{};
};

void PlainRedraw(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) bench.scope.Draw(bench.window);
}

void AllPieces(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) bench.DrawWithPieces(true);
}

void AllPiecesCached(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) bench.DrawWithPieces(false);
}

// One piece alone over a plot already drawn with every piece's layout (the density image
// current), to see where the time of a redraw goes.
void OnePiece(benchmark::State& state) {
  Bench bench;
  const int piece = static_cast<int>(state.range(0));
  bench.LayOut();
  bench.scope.Draw(bench.window);
  HDC dc = GetDC(bench.window);
  bench.image.Update(bench.Density());
  for (auto _ : state) bench.DrawPiece(dc, piece);
  ReleaseDC(bench.window, dc);
  state.SetLabel(Bench::kPieceNames[piece]);
}

// The floor of a redraw with every piece on: the scope's picture (bench::BarePainterPlot) and
// the pieces over it with QPainter alone, into an image of the window's size. What a new frame
// changes is worked out at every redraw as any program must: the density image coloured from
// the map's counts and stretched onto the plot, the samples outside the rings found and
// marked, the peak and picked samples' marks placed, the trend's lines rasterised from its
// figures. What stays from frame to frame (the rings' and crosses' pixels, the places of the
// texts of the panel, the colour bar, the axes and the strip) is laid out once, from the
// same layout arithmetic the pieces use.
class BareViews {
 public:
  explicit BareViews(Bench& bench)
      : bench_(bench), plot_(bench.scope, kCaption), mapping_(PlotMapping::Of(bench.scope)) {
    HDC dc = GetDC(bench.window);
    const RECT area = mapping_.Area();
    plotArea_ = QRect(area.left, area.top, area.right - area.left, area.bottom - area.top);
    LayOutDensity();
    LayOutRings();
    LayOutCrosses();
    LayOutPanel(dc);
    LayOutLegend(dc);
    LayOutAxes(dc);
    LayOutTrend(dc);
    ReleaseDC(bench.window, dc);
    counts_.resize(DensityMap::kSide * DensityMap::kSide);
  }

  void Redraw() {
    QPainter painter;
    plot_.Begin(painter);
    painter.setClipRect(plotArea_);
    Density(painter);
    painter.setPen(bench::Colour(kEvmRingColour));
    painter.drawPoints(rings_);
    Outside(painter);
    for (const QRect& arm : crosses_) painter.fillRect(arm, bench::Colour(kIdealPointColour));
    Peak(painter);
    Picked(painter);
    painter.setClipping(false);
    Draw(painter, panel_);
    Draw(painter, legend_);
    painter.drawImage(barAt_, bar_);
    for (const Group* group : {&axesI_, &axesQ_, &stripFrame_, &strip_}) Draw(painter, *group);
    Trend(painter);
  }

  bool SameAs(HWND window) const { return plot_.SameAs(window); }

  // The panel alone, into the picture's image.
  void RedrawPanel() {
    QPainter painter(&plot_.Image());
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(plot_.Font());
    Draw(painter, panel_);
  }

 private:
  // Filled runs and texts drawn within one clip.
  struct Group {
    QRect clip;
    std::vector<std::pair<QRect, QColor>> runs;
    std::vector<bench::PlacedText> texts;
  };

  static void Draw(QPainter& painter, const Group& group) {
    painter.setClipRect(group.clip);
    for (const auto& [rect, colour] : group.runs) painter.fillRect(rect, colour);
    for (const bench::PlacedText& text : group.texts) bench::DrawText(painter, text);
    painter.setClipping(false);
  }

  static QRect Of(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  static QString Text(const std::string& text) { return QString::fromUtf8(text.c_str()); }

  // Which cell of the map each pixel of the stretched image shows, per axis.
  void LayOutDensity() {
    const PlotMapping& p = mapping_;
    const int left = p.X(-0.5), right = p.X(DensityMap::kSide - 0.5);
    const int top = p.Y(DensityMap::kSide - 0.5), bottom = p.Y(-0.5);
    densityAt_ = QPoint(left, top);
    for (int k = 0; k < right - left; ++k) {
      across_.push_back(
          static_cast<int>(std::floor((k + 0.5) * DensityMap::kSide / (right - left))));
    }
    for (int k = 0; k < bottom - top; ++k) {
      // Down the screen from the top: the image's rows run up from Q = 0.
      const int upright =
          static_cast<int>(std::floor((k + 0.5) * DensityMap::kSide / (bottom - top)));
      down_.push_back(DensityMap::kSide - 1 - upright);
    }
    part_ = QImage(static_cast<int>(across_.size()), static_cast<int>(down_.size()),
                   QImage::Format_ARGB32_Premultiplied);
  }

  void Density(QPainter& painter) {
    const DensityMap& map = bench_.Density();
    const int most = map.MaxCount();
    colourOfCount_.resize(static_cast<std::size_t>(most) + 1);
    for (int c = 0; c <= most; ++c)
      colourOfCount_[static_cast<std::size_t>(c)] = DensityColour(c, most);
    const std::uint16_t* counts = map.Counts();
    for (std::size_t k = 0; k < counts_.size(); ++k) counts_[k] = colourOfCount_[counts[k]];
    for (int j = 0; j < part_.height(); ++j) {
      const std::uint32_t* row =
          counts_.data() +
          static_cast<std::size_t>(down_[static_cast<std::size_t>(j)]) * DensityMap::kSide;
      auto* out = reinterpret_cast<std::uint32_t*>(part_.scanLine(j));
      for (int k = 0; k < part_.width(); ++k)
        out[k] = 0xFF000000u | row[across_[static_cast<std::size_t>(k)]];
    }
    painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    painter.drawImage(densityAt_, part_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }

  // The rings' pixels, as they come out on a black image.
  void LayOutRings() {
    const CScope& s = bench_.scope;
    HDC scratch = CreateImageDC(s.clientWidth, s.clientHeight);
    DrawEvmRings(scratch, mapping_, *FrameReference(s.formatCode), kLimitDb);
    for (int y = 0; y < s.clientHeight; ++y) {
      for (int x = 0; x < s.clientWidth; ++x) {
        if (GetPixel(scratch, x, y) == kEvmRingColour) rings_ << QPoint(x, y);
      }
    }
    DeleteDC(scratch);
  }

  void LayOutCrosses() {
    const int arm = IdealCrossArm(mapping_);
    for (const IdealPoint& p : IdealPoints(*FrameReference(bench_.scope.formatCode))) {
      const int x = mapping_.X(p.i), y = mapping_.Y(p.q);
      crosses_.push_back(QRect(x - arm, y, 2 * arm + 1, 1));
      crosses_.push_back(QRect(x, y - arm, 1, 2 * arm + 1));
    }
  }

  QPoint Pixel(double i, double q) const {
    const CScope& s = bench_.scope;
    return QPoint(bench::BarePainterPlot::Map(i, s.xMin, s.xMax, s.xAxisX1, s.xAxisX2),
                  bench::BarePainterPlot::Map(q, s.yMin, s.yMax, s.yAxisY2, s.yAxisY1));
  }

  // Each sample outside every ring: its marker again and a hollow square two pixels out.
  void Outside(QPainter& painter) {
    const CScope& s = bench_.scope;
    const QColor colour = bench::Colour(kOutsideRingColour);
    const int halfW = s.markerWidth / 2, halfH = s.markerHeight / 2;
    for (int k :
         SamplesOutsideRings(*FrameReference(s.formatCode), kLimitDb, s.iSamples.GetValues(),
                             s.qSamples.GetValues(), s.iSamples.GetCount())) {
      const QPoint at = Pixel(s.iSamples.GetValues()[k], s.qSamples.GetValues()[k]);
      painter.fillRect(QRect(at.x() - halfW, at.y() - halfH, 2 * halfW, 2 * halfH), colour);
      const int l = at.x() - halfW - 2, r = at.x() + halfW + 1;
      const int t = at.y() - halfH - 2, b = at.y() + halfH + 1;
      painter.fillRect(QRect(l, t, r - l + 1, 1), colour);
      painter.fillRect(QRect(l, b, r - l + 1, 1), colour);
      painter.fillRect(QRect(l, t, 1, b - t + 1), colour);
      painter.fillRect(QRect(r, t, 1, b - t + 1), colour);
    }
  }

  void Peak(QPainter& painter) {
    const CScope& s = bench_.scope;
    const int k = bench_.panel.figures.peakIndex;
    const QPoint at = Pixel(s.iSamples.GetValues()[k], s.qSamples.GetValues()[k]);
    const int r = s.markerWidth / 2 + 5;
    const QPoint corners[] = {at + QPoint(0, -r), at + QPoint(r, 0), at + QPoint(0, r),
                              at + QPoint(-r, 0), at + QPoint(0, -r)};
    QPolygon pixels;
    for (int c = 0; c < 4; ++c) bench::AddLine(pixels, corners[c], corners[c + 1]);
    painter.setPen(bench::Colour(kPeakMarkColour));
    painter.drawPoints(pixels);
  }

  void Picked(QPainter& painter) {
    const QPoint at = Pixel(bench_.panel.picked.i, bench_.panel.picked.q);
    const int gap = bench_.scope.markerWidth / 2 + 3, length = 3 * bench_.scope.markerWidth + 4;
    const QColor white = bench::Colour(kPickedMarkColour);
    painter.fillRect(QRect(at.x() - gap - length + 1, at.y(), length, 1), white);
    painter.fillRect(QRect(at.x() + gap, at.y(), length, 1), white);
    painter.fillRect(QRect(at.x(), at.y() - gap - length + 1, 1, length), white);
    painter.fillRect(QRect(at.x(), at.y() + gap, 1, length), white);
  }

  void LayOutPanel(HDC dc) {
    const RECT& area = bench_.layout.panel;
    const std::vector<PanelLine> lines = PanelLines(bench_.panel);
    panel_.clip = Of(area);
    panel_.runs.push_back({Of(area), Qt::black});
    for (const PanelText& t : ::LayOutPanel(dc, area, lines)) {
      const COLORREF colour = lines[static_cast<std::size_t>(t.line)].warning ? RGB(255, 64, 64)
                              : t.label                                       ? RGB(160, 160, 160)
                                                                              : RGB(255, 255, 255);
      panel_.texts.push_back(
          bench::Place(Text(t.text), t.box.left, t.box.top, colour, RGB(0, 0, 0)));
    }
  }

  void LayOutLegend(HDC dc) {
    const RECT& area = bench_.layout.legend;
    const int most = bench_.image.MaxCount();
    const COLORREF gray = RGB(160, 160, 160);
    legend_.clip = Of(area);
    legend_.runs.push_back({Of(area), Qt::black});
    const int left = area.left + 4;
    legend_.texts.push_back(bench::Place("hits", left, area.top, gray, RGB(0, 0, 0)));
    const int top = area.top + 16 + 8, bottom = area.bottom - 1 - 8;
    const double single = std::log1p(1.0) / std::log1p(most);
    bar_ = QImage(8, bottom - top + 1, QImage::Format_RGB32);
    for (int y = top; y <= bottom; ++y) {
      const double level = static_cast<double>(bottom - y) / (bottom - top);
      const long index = std::lround(255.0 * (single + (1.0 - single) * level));
      const std::uint32_t rgb = kInfernoRamp[std::clamp(index, 0L, 255L)];
      auto* row = reinterpret_cast<std::uint32_t*>(bar_.scanLine(y - top));
      std::fill(row, row + 8, 0xFF000000u | rgb);
    }
    barAt_ = QPoint(left, top);
    const std::vector<int> counts = LegendCounts(most);
    std::vector<int> order = {static_cast<int>(counts.size()) - 1, 0};
    for (int k = 1; k + 1 < static_cast<int>(counts.size()); ++k) order.push_back(k);
    std::vector<std::pair<int, int>> taken;
    for (int k : order) {
      const int count = counts[static_cast<std::size_t>(k)];
      const int y = LegendRow(count, most, top, bottom);
      const int labelTop = std::clamp(y - 8, area.top + 16, area.bottom - 16);
      bool clear = true;
      for (const auto& [from, to] : taken)
        clear = clear && !(labelTop < to && labelTop + 16 > from);
      if (!clear) continue;
      taken.emplace_back(labelTop, labelTop + 16);
      legend_.runs.push_back({QRect(left + 8, y, 3, 1), QColor(160, 160, 160)});
      legend_.texts.push_back(
          bench::Place(QString::number(count), left + 15, labelTop, gray, RGB(0, 0, 0)));
    }
    (void)dc;
  }

  void LayOutAxes(HDC dc) {
    const AxisMargins margins = AxisLabelMargins(dc);
    const RECT area = mapping_.Area();
    const EvmReference* reference = FrameReference(bench_.scope.formatCode);
    const QColor gray(160, 160, 160);
    const QFontMetrics metrics(plat::qt::DefaultFont(1.0));
    auto width = [&](const std::string& t) { return metrics.horizontalAdvance(Text(t)); };
    axesI_.clip = QRect(area.left - margins.left, area.bottom,
                        area.right - area.left + 2 * margins.left, margins.bottom);
    int freeFrom = area.left - margins.left;
    for (double level : AxisLevels(reference, false, mapping_.xMin, mapping_.xMax)) {
      const int x = mapping_.X(level);
      axesI_.runs.push_back({QRect(x, area.bottom, 1, 3), gray});
      const std::string text = AxisLevelText(level);
      const int left = x - width(text) / 2;
      if (left < freeFrom) continue;
      axesI_.texts.push_back(
          bench::Place(Text(text), left, area.bottom + 3, RGB(160, 160, 160), 0));
      freeFrom = left + width(text) + 2;
    }
    if (area.right - width("I") >= freeFrom) {
      axesI_.texts.push_back(
          bench::Place("I", area.right - width("I"), area.bottom + 3, RGB(160, 160, 160), 0));
    }
    axesQ_.clip = QRect(area.left - margins.left, area.top, margins.left, area.bottom - area.top);
    axesQ_.texts.push_back(
        bench::Place("Q", area.left - margins.left + 2, area.top, RGB(160, 160, 160), 0));
    const std::vector<double> levels = AxisLevels(reference, true, mapping_.yMin, mapping_.yMax);
    freeFrom = area.top + 16;
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
      const int y = mapping_.Y(*level);
      axesQ_.runs.push_back({QRect(area.left - 3, y, 3, 1), gray});
      const std::string text = AxisLevelText(*level);
      const int top = std::min(y - 8, area.bottom - 16);
      if (top < freeFrom) continue;
      axesQ_.texts.push_back(
          bench::Place(Text(text), area.left - 5 - width(text), top, RGB(160, 160, 160), 0));
      freeFrom = top + 16;
    }
  }

  void LayOutTrend(HDC dc) {
    const RECT& area = bench_.layout.trend;
    const COLORREF gray = RGB(160, 160, 160);
    const QFontMetrics metrics(plat::qt::DefaultFont(1.0));
    auto width = [&](const std::string& t) { return metrics.horizontalAdvance(Text(t)); };
    stripFrame_.clip = Of(area);
    stripFrame_.runs.push_back({Of(area), bench::Colour(gray)});
    stripFrame_.runs.push_back({Of(area).adjusted(1, 1, -1, -1), Qt::black});
    const RECT inner{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    graph_ = TrendGraph(dc, area);
    const RECT& graph = graph_;
    const TrendBuffer& trend = bench_.trend;
    scale_ = FitTrendScale(trend, kLimitDb, std::max(1, (graph.bottom - graph.top - 1) / 16 + 1));
    const int steps = static_cast<int>(std::lround((scale_.highDb - scale_.lowDb) / scale_.stepDb));
    for (int k = 0; k <= steps; ++k) {
      const double db = scale_.lowDb + k * scale_.stepDb;
      const int y = TrendPixel(graph, scale_, 600.0, kNowS, kNowS, db).y;
      strip_.runs.push_back({QRect(graph.left - 3, y, 3, 1), bench::Colour(gray)});
      strip_.runs.push_back({QRect(graph.left, y, graph.right - graph.left, 1),
                             k == 0 || k == steps ? bench::Colour(gray) : QColor(64, 64, 64)});
      const std::string text = TrendScaleText(db, scale_.stepDb);
      const int top = std::clamp(y - 8, inner.top, graph.bottom - 16);
      strip_.texts.push_back(bench::Place(Text(text), graph.left - 5 - width(text), top, gray, 0));
    }
    const double step = TrendTimeStep(600.0, graph.right - graph.left, width("-60 min"));
    int freeUntil = inner.right;
    for (double ago = 0.0; ago <= 600.0 + 1e-9; ago += step) {
      const int x = TrendPixel(graph, scale_, 600.0, kNowS, kNowS - ago, scale_.lowDb).x;
      strip_.runs.push_back({QRect(x, graph.bottom, 1, 3), bench::Colour(gray)});
      const std::string text = TrendTimeText(ago);
      const int left = std::min(x - width(text) / 2, inner.right - width(text));
      if (left + width(text) > freeUntil || left < inner.left) continue;
      strip_.texts.push_back(bench::Place(Text(text), left, graph.bottom + 3, gray, 0));
      freeUntil = left - 2;
    }
    strip_.clip = Of(inner);
    const int limitY = TrendPixel(graph, scale_, 600.0, kNowS, kNowS, kLimitDb).y;
    limit_ = QRect(graph.left, limitY, graph.right - graph.left, 1);
    same_ = MerEqualsEvm(trend);
    std::vector<std::pair<std::string, COLORREF>> names;
    if (same_) {
      names = {{"EVM = MER", kTrendEvmColour}};
    } else {
      names = {{"EVM", kTrendEvmColour}, {"MER", kTrendMerColour}};
    }
    names.push_back({"limit", kTrendLimitColour});
    names.push_back({"last " + TrendSpanText(600.0), gray});
    int x = graph.left + 2;
    for (const auto& [text, colour] : names) {
      if (x + width(text) > graph.right) break;
      names_.push_back(bench::Place(Text(text), x, graph.top + 1, colour, 0));
      x += width(text) + 8;
    }
  }

  // The strip's frame first, then within the graph the limit, the lines and the names.
  void Trend(QPainter& painter) {
    const QRect graph = Of(graph_);
    painter.setClipRect(graph);
    painter.fillRect(limit_, bench::Colour(kTrendLimitColour));
    const TrendBuffer& trend = bench_.trend;
    auto lines = [&](const std::vector<std::vector<POINT>>& polylines, COLORREF colour) {
      QPolygon pixels;
      for (const std::vector<POINT>& line : polylines) {
        for (std::size_t k = 1; k < line.size(); ++k) {
          bench::AddLine(pixels, QPoint(line[k - 1].x, line[k - 1].y),
                         QPoint(line[k].x, line[k].y));
        }
        pixels << QPoint(line.back().x, line.back().y);
      }
      painter.setPen(bench::Colour(colour));
      painter.drawPoints(pixels);
    };
    lines(TrendLines(trend, false, graph_, scale_, kNowS), kTrendEvmColour);
    if (!same_) lines(Dashed(TrendLines(trend, true, graph_, scale_, kNowS), 4), kTrendMerColour);
    for (const bench::PlacedText& name : names_) bench::DrawText(painter, name);
    painter.setClipping(false);
  }

  Bench& bench_;
  bench::BarePainterPlot plot_;
  PlotMapping mapping_;
  QRect plotArea_;
  std::vector<int> across_, down_;
  QPoint densityAt_;
  QImage part_;
  std::vector<std::uint32_t> colourOfCount_, counts_;
  QPolygon rings_;
  QImage bar_;
  QPoint barAt_;
  std::vector<QRect> crosses_;
  Group panel_, legend_, axesI_, axesQ_, stripFrame_, strip_;
  RECT graph_{};
  TrendScale scale_{0.0, 1.0};
  QRect limit_;
  bool same_ = false;
  std::vector<bench::PlacedText> names_;
};

// Runs ours beside the floor once both have drawn the same picture, pixel for pixel.
template <class Ours, class Floor>
void BesideTheFloor(benchmark::State& state, Bench& bench, BareViews& bare, Ours ours,
                    Floor floor) {
  bench.DrawWithPieces(true);
  bare.Redraw();
  if (!bare.SameAs(bench.window)) {
    state.SkipWithError("the bare painter and the pieces drew different pictures");
    return;
  }
  bench::RunSideBySide(state, kBatch, ours, floor);
}

// One redraw with every piece on beside the floor, the density image coloured afresh on both
// sides as a new frame has it.
void AllPiecesBesideBarePainter(benchmark::State& state) {
  Bench bench;
  bench.DrawWithPieces(true);
  BareViews bare(bench);
  BesideTheFloor(
      state, bench, bare, [&] { bench.DrawWithPieces(true); }, [&] { bare.Redraw(); });
}

// The panel alone, its lines made from the frame's figures as the window makes them, beside
// the floor painting the same texts.
void PanelBesideBarePainter(benchmark::State& state) {
  Bench bench;
  bench.DrawWithPieces(true);
  BareViews bare(bench);
  auto ours = [&] {
    HDC dc = GetDC(bench.window);
    DrawPanel(dc, bench.layout.panel, PanelLines(bench.panel));
    ReleaseDC(bench.window, dc);
  };
  BesideTheFloor(state, bench, bare, ours, [&] { bare.RedrawPanel(); });
}

BENCHMARK(PlainRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(OnePiece)->DenseRange(0, Bench::kPieces - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(AllPieces)->Unit(benchmark::kMicrosecond);
BENCHMARK(AllPiecesCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(AllPiecesBesideBarePainter)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", bench::Smallest);
BENCHMARK(PanelBesideBarePainter)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", bench::Smallest);

// The ratios to the floors, and the CPU time of the redraws with every piece on against the
// plain redraw.
class Reporter : public bench::RatioReporter {
 public:
  Reporter() : bench::RatioReporter(kGoal) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    bench::RatioReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpu;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a display is not needed to draw the image
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto plain = reporter.cpu.find("PlainRedraw");
  if (plain == reporter.cpu.end() || plain->second <= 0.0) return 0;
  for (const char* name : {"AllPieces", "AllPiecesCached"}) {
    const auto pieces = reporter.cpu.find(name);
    if (pieces == reporter.cpu.end()) continue;
    std::printf("%s / PlainRedraw (CPU time): %.2f\n", name, pieces->second / plain->second);
  }
  return 0;
}
