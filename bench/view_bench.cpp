// One redraw of the window with every added view piece on (ideal points, EVM rings and the
// markers outside them, the density map of the last 32 frames, the measurements panel, the
// trend strip of 10 minutes, square aspect) next to the plain redraw of the same frame, in one
// binary and in CPU time, with the ratio printed at the end. "AllPieces" colours the density
// image afresh, as a new frame makes it do; "AllPiecesCached" finds it current, as a redraw
// without a new frame does. The frame's figures are computed once (analysis_bench times them).
// OnePiece times each piece by itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "analysis/DensityMap.h"
#include "analysis/FrameAnalysis.h"
#include "analysis/TrendBuffer.h"
#include "display/CScope.h"
#include "link/FrameNames.h"
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "sim/FrameSynth.h"
#include "view/DensityView.h"
#include "view/EvmRingView.h"
#include "view/IdealPointsView.h"
#include "view/MeasurementsPanel.h"
#include "view/TrendStrip.h"
#include "view/ViewLayout.h"

namespace {

constexpr double kLimitDb = 20.0;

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
    scope.SetCaption("Rack 4, modem 2");
    FrameSynth synth(7);
    unsigned char frame[kLongFrameBytes];
    for (int k = 0; k < DensityMap::kFrames; ++k) {
      synth.Make(0, 5, 25.0, frame);
      scope.iSamples.DeleteAll();  // as each fetch does: the arrays hold one frame
      scope.qSamples.DeleteAll();
      scope.DecodeFrame(frame, kLongFrameBytes);
      density.AddFrame(&scope.iSamples.At(0), &scope.qSamples.At(0), scope.iSamples.GetCount());
    }
    scope.EnableStats();
    for (int t = 0; t < 600; ++t) trend.Add(t, 25.0 + (t % 7) * 0.1, 25.5 + (t % 5) * 0.1);
    panel.hasFrame = true;
    panel.formatCode = scope.formatCode;
    panel.figures =
        AnalyseFrame(scope.formatCode, &scope.iSamples.At(0), &scope.qSamples.At(0), kFramePairs);
    panel.evmDb = scope.evmDb;
    panel.statsEnabled = true;
    panel.fetched = 600;
  }
  ~Bench() { DestroyWindow(window); }

  // The composition a window makes with every piece on.
  void DrawWithPieces(bool freshDensity) {
    LayOut();
    scope.Draw(window);
    HDC dc = GetDC(window);
    if (freshDensity) image = DensityImage();
    for (int piece = 0; piece < kPieces; ++piece) DrawPiece(dc, piece);
    ReleaseDC(window, dc);
  }

  void LayOut() {
    HDC probe = GetDC(window);
    const int panelWidth = PanelWidth(probe);
    ReleaseDC(window, probe);
    scope.plotLayout = [this, panelWidth](int width, int height, int titleHeight) {
      layout = LayOutView({.clientWidth = width,
                           .clientHeight = height,
                           .titleHeight = titleHeight,
                           .panelWidth = panelWidth,
                           .trend = true,
                           .square = true});
      return layout.plot;
    };
  }

  static constexpr int kPieces = 6;
  static constexpr const char* kPieceNames[kPieces] = {
      "density map", "EVM rings", "markers outside", "ideal points", "panel", "trend strip"};

  void DrawPiece(HDC dc, int piece) {
    const PlotMapping plot = PlotMapping::Of(scope);
    const EvmReference& reference = *FrameReference(scope.formatCode);
    switch (piece) {
      case 0:
        image.Update(density);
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
        DrawPanel(dc, layout.panel, PanelLines(panel));
        break;
      default:
        DrawTrendStrip(dc, layout.trend, trend, kLimitDb, 599.0);
    }
  }

  HWND window;
  CScope scope;
  DensityMap density;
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
  bench.image.Update(bench.density);
  for (auto _ : state) bench.DrawPiece(dc, piece);
  ReleaseDC(bench.window, dc);
  state.SetLabel(Bench::kPieceNames[piece]);
}

BENCHMARK(PlainRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(OnePiece)->DenseRange(0, Bench::kPieces - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(AllPieces)->Unit(benchmark::kMicrosecond);
BENCHMARK(AllPiecesCached)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's CPU time per iteration for the ratios printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpu;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a display is not needed to draw the image
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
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
