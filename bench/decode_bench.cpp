// One frame's decode plus EVM (1024 pairs) for each model and modulation.
#include <benchmark/benchmark.h>

#include "display/CScope.h"
#include "link/FrameNames.h"
#include "sim/FrameSynth.h"

namespace {

void DecodeAndEvm(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0));
  const int modulation = static_cast<int>(state.range(1));
  unsigned char frame[kLongFrameBytes];
  FrameSynth(7).Make(model, modulation, 25.0, frame);
  CScope scope(nullptr);
  scope.EnableStats();
  for (auto _ : state) {
    scope.iSamples.DeleteAll();
    scope.qSamples.DeleteAll();
    scope.DecodeFrame(frame, kLongFrameBytes);
    benchmark::DoNotOptimize(scope.evmDb);
  }
  state.SetLabel(std::string(ModelNames[model]) + " " + ModulationNames[modulation]);
}

void AllFormats(benchmark::internal::Benchmark* b) {
  for (int model = 0; model < kModelCount; ++model)
    for (int modulation = 1; modulation < kModulationCount; ++modulation)
      b->Args({model, modulation});
}

BENCHMARK(DecodeAndEvm)->Apply(AllFormats);

}  // namespace

BENCHMARK_MAIN();
