// One Draw of a whole frame (1024 markers, grid, title line and caption) into the main
// window's retained image, as each tick of real-time update does; and the same redraw beside
// bare QPainter calls that put the same pixels into an image of the same size, with the ratio
// of the two.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/BarePainter.h"
#include "bench/SideBySide.h"
#include "display/CScope.h"
#include "link/FrameNames.h"
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "sim/FrameSynth.h"

namespace {

constexpr double kGoal = 1.2;
constexpr int kBatch = 4;
constexpr char kCaption[] = "Rack 4, modem 2";

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(int width, int height) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = PlainProc;
  windowClass.hInstance = GetModuleInstance();
  windowClass.hbrBackground = CreateSolidBrush(PALETTERGB(0, 0, 0));
  windowClass.lpszClassName = "DrawBench";
  RegisterClassExA(&windowClass);
  HWND window =
      CreateWindowExA(0, "DrawBench", "draw", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      width, height, nullptr, nullptr, GetModuleInstance(), nullptr);
  ShowWindow(window, SW_SHOW);
  return window;
}

// A scope as real-time update leaves it: a 16QAM frame of the RDX-7310 decoded, statistics
// on, an address and a caption.
void PrepareScope(HWND window, CScope& scope) {
  RECT client{};
  GetClientRect(window, &client);
  scope.clientWidth = client.right - client.left;
  scope.clientHeight = client.bottom - client.top;
  scope.address = "127.0.0.1:2121";
  scope.SetCaption(kCaption);
  unsigned char frame[kLongFrameBytes];
  FrameSynth(7).Make(0, 5, 25.0, frame);
  scope.DecodeFrame(frame, kLongFrameBytes);
  scope.EnableStats();
}

void DrawFrame(benchmark::State& state) {
  HWND window = MakeWindow(800, 600);
  CScope scope(window);
  PrepareScope(window, scope);
  for (auto _ : state) scope.Draw(window);
  state.counters["markers"] = scope.iSamples.GetCount();
  state.SetLabel(std::to_string(scope.clientWidth) + " x " + std::to_string(scope.clientHeight));
  DestroyWindow(window);
}

BENCHMARK(DrawFrame)->Unit(benchmark::kMicrosecond);

void DrawBesideBarePainter(benchmark::State& state) {
  HWND window = MakeWindow(800, 600);
  {
    CScope scope(window);
    PrepareScope(window, scope);
    auto ours = [&] { scope.Draw(window); };
    ours();
    // The floor: a hand-written redraw of the same picture with QPainter alone. The texts and
    // the grid are laid out once (they do not change from frame to frame); each redraw begins
    // a painter on the image, fills the background, the band, the frame and grid lines, the
    // two texts on their opaque backgrounds and one rectangle per sample, mapped from its
    // values.
    bench::BarePainterPlot bare(scope, kCaption);
    auto floor = [&] { bare.Redraw(); };
    floor();
    if (bare.SameAs(window)) {
      bench::RunSideBySide(state, kBatch, ours, floor);
      state.SetLabel(std::to_string(scope.clientWidth) + " x " +
                     std::to_string(scope.clientHeight));
    } else {
      state.SkipWithError("the bare painter and Draw drew different pictures");
    }
  }
  DestroyWindow(window);
}

BENCHMARK(DrawBesideBarePainter)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", bench::Smallest);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a display is not needed to draw the image
  return bench::RunWithRatios(argc, argv, kGoal);
}
