// One frame's analysis (every figure of the measurements) for each model and modulation, to
// set beside decode_bench's decode plus EVM of the same frames; and the density map's update.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "analysis/DensityMap.h"
#include "analysis/Diagnosis.h"
#include "analysis/FrameAnalysis.h"
#include "link/FrameNames.h"
#include "sim/FrameSynth.h"

namespace {

struct Frame {
  std::vector<double> i, q;
  int formatCode;
};

Frame MakeFrame(int model, int modulation) {
  unsigned char bytes[kLongFrameBytes];
  FrameSynth(7).Make(model, modulation, 25.0, bytes);
  Frame f{std::vector<double>(kFramePairs), std::vector<double>(kFramePairs),
          model * 256 + modulation};
  for (int k = 0; k < kFramePairs; ++k) {
    f.i[k] = bytes[2 * k];
    f.q[k] = bytes[2 * k + 1];
  }
  return f;
}

void AnalyseOneFrame(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0));
  const int modulation = static_cast<int>(state.range(1));
  const Frame f = MakeFrame(model, modulation);
  for (auto _ : state) {
    FrameFigures figures = AnalyseFrame(f.formatCode, f.i.data(), f.q.data(), kFramePairs);
    benchmark::DoNotOptimize(figures);
  }
  state.SetLabel(std::string(ModelNames[model]) + " " + ModulationNames[modulation]);
}

void AllFormats(benchmark::internal::Benchmark* b) {
  for (int model = 0; model < kModelCount; ++model)
    for (int modulation = 1; modulation < kModulationCount; ++modulation)
      b->Args({model, modulation});
}

void DiagnoseOneFrame(benchmark::State& state) {
  const Frame f = MakeFrame(0, 5);
  const FrameFigures figures = AnalyseFrame(f.formatCode, f.i.data(), f.q.data(), kFramePairs);
  for (auto _ : state) benchmark::DoNotOptimize(DiagnoseFrame(figures));
}

// A full map: each frame added also drops the oldest.
void DensityAddFrame(benchmark::State& state) {
  const Frame f = MakeFrame(0, 5);
  DensityMap map;
  for (int k = 0; k < DensityMap::kFrames; ++k) map.AddFrame(f.i.data(), f.q.data(), kFramePairs);
  for (auto _ : state) {
    map.AddFrame(f.i.data(), f.q.data(), kFramePairs);
    benchmark::DoNotOptimize(map.Counts());
  }
}

void DensityMaxCount(benchmark::State& state) {
  const Frame f = MakeFrame(0, 5);
  DensityMap map;
  map.AddFrame(f.i.data(), f.q.data(), kFramePairs);
  for (auto _ : state) benchmark::DoNotOptimize(map.MaxCount());
}

BENCHMARK(AnalyseOneFrame)->Apply(AllFormats);
BENCHMARK(DiagnoseOneFrame);
BENCHMARK(DensityAddFrame);
BENCHMARK(DensityMaxCount);

}  // namespace

BENCHMARK_MAIN();
