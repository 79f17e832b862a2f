// One Draw of a whole frame (1024 markers, grid, title line and caption) into the main
// window's retained image, as each tick of real-time update does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "display/CScope.h"
#include "link/FrameNames.h"
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "sim/FrameSynth.h"

namespace {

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

void DrawFrame(benchmark::State& state) {
  HWND window = MakeWindow(800, 600);
  CScope scope(window);
  RECT client{};
  GetClientRect(window, &client);
  scope.clientWidth = client.right - client.left;
  scope.clientHeight = client.bottom - client.top;
  scope.address = "127.0.0.1:2121";
  scope.SetCaption("Rack 4, modem 2");
  unsigned char frame[kLongFrameBytes];
  FrameSynth(7).Make(0, 5, 25.0, frame);  // RDX-7310, 16QAM
  scope.DecodeFrame(frame, kLongFrameBytes);
  scope.EnableStats();
  for (auto _ : state) scope.Draw(window);
  state.counters["markers"] = scope.iSamples.GetCount();
  state.SetLabel(std::to_string(scope.clientWidth) + " x " + std::to_string(scope.clientHeight));
  DestroyWindow(window);
}

BENCHMARK(DrawFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a display is not needed to draw the image
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
