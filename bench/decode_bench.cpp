// One frame's decode plus EVM (1024 pairs): for each model and modulation, and for QPSK and
// 16QAM of the RDX-7310 beside a plain loop doing the same work, with the ratio of the two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

#include "bench/SideBySide.h"
#include "display/CScope.h"
#include "link/FrameNames.h"
#include "sim/FrameSynth.h"

namespace {

constexpr double kGoal = 1.5;
constexpr int kBatch = 32;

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

// The floor: what a hand-written program would do with one frame of the RDX-7310. Two plain
// arrays and their running extremes, the format code, then the error terms added one by one
// in the estimator's order, and the statistics.
struct PlainFrame {
  double i[kFramePairs];
  double q[kFramePairs];
  double iMin, iMax, qMin, qMax;
  int formatCode;
  double evmDb, evmMinDb, evmMaxDb, evmAvgDb;
};

inline double Square(double d) { return d * d; }

// 16QAM folds a coordinate above 64 down by 64; QPSK leaves it as it is.
template <bool kQam16>
inline double Level(double a) {
  if (kQam16) return (a > 64.0 ? a - 64.0 : a) - 32.0;
  return a - 64.0;
}

template <bool kQam16>
__attribute__((noinline)) void PlainDecode(const unsigned char* bytes, PlainFrame& out) {
  double iMin = bytes[0], iMax = iMin, qMin = bytes[1], qMax = qMin;
  for (int k = 0; k < kFramePairs; ++k) {
    const double i = bytes[2 * k];
    const double q = bytes[2 * k + 1];
    out.i[k] = i;
    out.q[k] = q;
    if (iMin > i) iMin = i;
    if (iMax < i) iMax = i;
    if (qMin > q) qMin = q;
    if (qMax < q) qMax = q;
  }
  out.iMin = iMin;
  out.iMax = iMax;
  out.qMin = qMin;
  out.qMax = qMax;
  out.formatCode = bytes[2048] * 256 + bytes[2049];

  double sum = 0.0;
  for (int k = 0; k < kFramePairs; ++k) {
    sum += Square(Level<kQam16>(std::fabs(out.i[k] - 128.0)));
    sum += Square(Level<kQam16>(std::fabs(out.q[k] - 128.0)));
  }
  const double power = kQam16 ? 10240.0 : 8192.0;
  const double evm = -10.0 * std::log10(sum / kFramePairs / power);
  out.evmDb = evm;
  if (out.evmMinDb > evm) out.evmMinDb = evm;
  if (out.evmMaxDb < evm) out.evmMaxDb = evm;
  out.evmAvgDb = out.evmAvgDb - (1.0 / 256.0) * (out.evmAvgDb - evm);
}

// Both sides must have done the same work: the same arrays, extremes and EVM, bit for bit.
bool SameResult(CScope& scope, const PlainFrame& plain) {
  const auto n = static_cast<std::size_t>(kFramePairs) * sizeof(double);
  // The bits are what must agree (a -0.0 or a NaN compares otherwise by value).
  // NOLINTBEGIN(bugprone-suspicious-memory-comparison)
  return scope.iSamples.GetCount() == kFramePairs && scope.qSamples.GetCount() == kFramePairs &&
         std::memcmp(scope.iSamples.GetValues(), plain.i, n) == 0 &&
         std::memcmp(scope.qSamples.GetValues(), plain.q, n) == 0 &&
         scope.iSamples.GetMin() == plain.iMin && scope.iSamples.GetMax() == plain.iMax &&
         scope.qSamples.GetMin() == plain.qMin && scope.qSamples.GetMax() == plain.qMax &&
         scope.formatCode == plain.formatCode &&
         std::memcmp(&scope.evmDb, &plain.evmDb, sizeof(double)) == 0;
  // NOLINTEND(bugprone-suspicious-memory-comparison)
}

template <bool kQam16>
void DecodeBesidePlainLoop(benchmark::State& state) {
  const int modulation = kQam16 ? 5 : 2;
  unsigned char frame[kLongFrameBytes];
  FrameSynth(7).Make(0, modulation, 25.0, frame);
  CScope scope(nullptr);
  scope.EnableStats();
  PlainFrame plain{};

  auto ours = [&] {
    scope.iSamples.DeleteAll();
    scope.qSamples.DeleteAll();
    scope.DecodeFrame(frame, kLongFrameBytes);
    benchmark::DoNotOptimize(scope.evmDb);
    benchmark::ClobberMemory();
  };
  auto floor = [&] {
    PlainDecode<kQam16>(frame, plain);
    benchmark::DoNotOptimize(plain.evmDb);
    benchmark::ClobberMemory();
  };
  ours();
  floor();
  if (!SameResult(scope, plain)) {
    state.SkipWithError("the plain loop and DecodeFrame disagree");
    return;
  }
  bench::RunSideBySide(state, kBatch, ours, floor);
  state.SetLabel(std::string("RDX-7310 ") + ModulationNames[modulation]);
}

BENCHMARK_TEMPLATE(DecodeBesidePlainLoop, false)
    ->Name("DecodeBesidePlainLoop/QPSK")
    ->ComputeStatistics("min", bench::Smallest);
BENCHMARK_TEMPLATE(DecodeBesidePlainLoop, true)
    ->Name("DecodeBesidePlainLoop/16QAM")
    ->ComputeStatistics("min", bench::Smallest);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, kGoal); }
