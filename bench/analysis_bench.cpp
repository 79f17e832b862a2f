// One frame's analysis (every figure of the measurements) for each model and modulation, to
// set beside decode_bench's decode plus EVM of the same frames, and for QPSK and 16QAM of the
// RDX-7310 beside a plain loop doing the same work, with the ratio of the two; and the density
// map's update.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analysis/DensityMap.h"
#include "analysis/Diagnosis.h"
#include "analysis/FastAtan2.h"
#include "analysis/FrameAnalysis.h"
#include "bench/SideBySide.h"
#include "link/FrameNames.h"
#include "sim/FrameSynth.h"

namespace {

constexpr double kGoal = 2.0;
// One pass of the timing loop makes 32 calls of each side, so the two clock readings around a
// batch are spread over 32 analyses.
constexpr int kBatch = 32;

// The samples stay on the byte scale, 0 to 255 with the centre at 128; PlainAnalysis subtracts the
// 128 itself, since it needs the raw values for its rail test.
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

// The floor: what a hand-written program would do with one frame of the RDX-7310's QPSK or
// 16QAM, each step written out for that constellation. For 16QAM first the level (the RMS of
// the samples off the rails, then their fit to the points it chooses); then one pass: the
// estimator's points (the EVM, the MER, the peak), the rails, and against the points at the
// level every sum of the figures (for QPSK, whose points do not depend on the level, the
// estimator's points and the level's sums too), in the analysis's order.
inline double Side(double coordinate, double level) { return coordinate < 0.0 ? -level : level; }

// Picks the nearest point's coordinate, 32 or 96 in size for 16QAM. The scale only moves the
// decision, not the point returned: 70 at scale 1 gives 96, but at a level of 1.2 (scale 0.833) it
// counts as 58.3 and gives 32. Exactly 64 goes to 32.
template <bool kQam16>
inline double Point(double coordinate, double scale) {
  if (!kQam16) return Side(coordinate, 64.0);
  return Side(coordinate, std::fabs(coordinate) * scale > 64.0 ? 64.0 + 32.0 : 0.0 + 32.0);
}

inline bool AtARail(double i, double q) { return i <= 0.0 || i >= 255.0 || q <= 0.0 || q >= 255.0; }

// The order of the additions matters: SameFigures compares bits, and summing in another order can
// round differently, which makes the benchmark skip with an error.
template <bool kQam16>
__attribute__((noinline)) void PlainAnalysis(const double* iv, const double* qv, FrameFigures& f) {
  // The mean power of the points: 64² + 64² = 8192 for QPSK, and for 16QAM twice the mean of 32²
  // and 96², 2 * 5120 = 10240.
  constexpr double kPower = kQam16 ? 10240.0 : 8192.0;
  constexpr int n = kFramePairs;
  double power = 0, xp = 0, pp = 0;
  int kept = 0;
  double level = 1.0;
  if (kQam16) {
    for (int k = 0; k < n; ++k) {
      if (AtARail(iv[k], qv[k])) continue;
      ++kept;
      const double x = iv[k] - 128.0;
      const double y = qv[k] - 128.0;
      power += x * x + y * y;
    }
    // Holds the reciprocal of the estimated level, ready for Point's scale. A mean sample power of
    // 14745.6 is 1.44 times kPower, so the level is 1.2, this is 0.833 and the decision moves from
    // 64 to 76.8.
    const double rms = 1.0 / std::sqrt(power / kept / kPower);
    for (int k = 0; k < n; ++k) {
      const double i = iv[k];
      const double q = qv[k];
      if (AtARail(i, q)) continue;
      const double x = i - 128.0;
      const double y = q - 128.0;
      const double ix = Point<kQam16>(x, rms);
      const double iy = Point<kQam16>(y, rms);
      xp += x * ix + y * iy;
      pp += ix * ix + iy * iy;
    }
    // The least-squares gain from points to samples. Coordinates 38.4 and 115.2 against 32 and 96
    // give 12288 / 10240 = 1.2.
    level = xp / pp;
    // The main pass counts the kept pairs again; without the reset the means below would be
    // divided by twice their number.
    kept = 0;
  }

  // Starting below zero lets the first pair become the peak even with no error; the strict
  // comparison then keeps the earliest of equal peaks.
  double e = 0, ideal = 0, maxE = -1;
  int peak = -1, clipped = 0;
  double eI = 0, eQ = 0, eII = 0, eQQ = 0;
  double weight = 0, tangential = 0, radial = 0, tangentialSum = 0, radialSum = 0;
  double xIx = 0, ixIx = 0, yIy = 0, yIx = 0, iyIy = 0, ixIy = 0;
  const double scale = 1.0 / level;
  for (int k = 0; k < n; ++k) {
    const double i = iv[k];
    const double q = qv[k];
    const double x = i - 128.0;
    const double y = q - 128.0;
    const double nI = Point<kQam16>(x, 1.0);
    const double nQ = Point<kQam16>(y, 1.0);
    const double ek = (x - nI) * (x - nI) + (y - nQ) * (y - nQ);
    e += ek;
    ideal += nI * nI + nQ * nQ;
    if (ek > maxE) {
      maxE = ek;
      peak = k;
    }
    // Placed after the EVM, MER and peak sums on purpose: a pair at a rail counts in those, but
    // not in the error, angle and fit sums that follow.
    if (AtARail(i, q)) {
      ++clipped;
      continue;
    }
    ++kept;
    const double ix = kQam16 ? Point<kQam16>(x, scale) : nI;
    const double iy = kQam16 ? Point<kQam16>(y, scale) : nQ;
    const double dI = x - ix;
    const double dQ = y - iy;
    const double idealPower = ix * ix + iy * iy;
    const double samplePower = x * x + y * y;
    if (!kQam16) {
      power += x * x + y * y;
      xp += x * ix + y * iy;
      pp += idealPower;
    }
    eI += dI;
    eQ += dQ;
    eII += dI * dI;
    eQQ += dQ * dQ;
    weight += idealPower;
    // A sample exactly at the centre has no direction, so it adds no angle or radial term, though
    // its point's power is already in the weight.
    if (samplePower != 0.0) {
      // The angle from point to sample, from their cross and dot products. Point (64, 64) and
      // sample (60, 68) give 512 and 8192, about +3.6 degrees.
      const double angle = FastAtan2(ix * y - iy * x, ix * x + iy * y);
      // The product of both lengths with one square root. For lengths 100 and 90 it is 9000: the
      // squared radial error is 10000 - 18000 + 8100 = 100, and the weighted one 9000 - 8100 =
      // 900.
      const double lengths = std::sqrt(samplePower * idealPower);
      tangential += idealPower * angle * angle;
      tangentialSum += idealPower * angle;
      radial += samplePower - 2.0 * lengths + idealPower;
      radialSum += lengths - idealPower;
    }
    xIx += x * ix;
    ixIx += ix * ix;
    yIy += y * iy;
    yIx += y * ix;
    iyIy += iy * iy;
    ixIy += ix * iy;
  }
  f.count = n;
  f.clipped = clipped;
  f.hasConstellation = true;
  f.power = kPower;
  f.evmPct = 100.0 * std::sqrt(e / n / kPower);
  // Samples exactly on their points leave no error to divide by, so the ratio is reported as
  // infinite.
  f.merDb = e == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(ideal / e);
  f.peakEvmPct = 100.0 * std::sqrt(maxE / kPower);
  f.peakIndex = peak;
  f.level = kQam16 ? level : xp / pp;
  constexpr double kDeg = 180.0 / M_PI;
  f.tangentialRmsDeg = std::sqrt(tangential / weight) * kDeg;
  f.tangentialMeanDeg = tangentialSum / weight * kDeg;
  f.radialRmsPct = 100.0 * std::sqrt(radial / weight);
  f.radialMeanPct = 100.0 * radialSum / weight;
  f.iErrorMean = eI / kept;
  f.qErrorMean = eQ / kept;
  const double iVariance = eII / kept - f.iErrorMean * f.iErrorMean;
  const double qVariance = eQQ / kept - f.qErrorMean * f.qErrorMean;
  // Rounding can leave a variance slightly below zero when the errors hardly vary; the test keeps
  // a NaN out of the spread.
  f.iErrorSpread = iVariance > 0.0 ? std::sqrt(iVariance) : 0.0;
  f.qErrorSpread = qVariance > 0.0 ? std::sqrt(qVariance) : 0.0;
  const double det = iyIy * ixIx - ixIy * ixIy;
  const double gI = xIx / ixIx;
  const double b = (yIy * ixIx - yIx * ixIy) / det;
  const double c = (iyIy * yIx - ixIy * yIy) / det;
  f.fitValid = true;
  f.skewDeg = std::atan2(c, b) * kDeg;
  f.gainImbalanceDb = 20.0 * std::log10(gI / std::hypot(b, c));
}

// Both sides must have found the same figures, bit for bit (a -0.0 or a NaN compares
// otherwise by value).
bool SameFigures(const FrameFigures& a, const FrameFigures& b) {
  // A double missing from this list is not compared, so a new figure has to be added here as well
  // as to PlainAnalysis.
  const double FrameFigures::*const doubles[] = {
      &FrameFigures::power,         &FrameFigures::evmPct,
      &FrameFigures::merDb,         &FrameFigures::peakEvmPct,
      &FrameFigures::level,         &FrameFigures::gainImbalanceDb,
      &FrameFigures::skewDeg,       &FrameFigures::tangentialRmsDeg,
      &FrameFigures::radialRmsPct,  &FrameFigures::tangentialMeanDeg,
      &FrameFigures::radialMeanPct, &FrameFigures::iErrorMean,
      &FrameFigures::qErrorMean,    &FrameFigures::iErrorSpread,
      &FrameFigures::qErrorSpread};
  for (const auto field : doubles) {
    if (std::bit_cast<std::uint64_t>(a.*field) != std::bit_cast<std::uint64_t>(b.*field)) {
      return false;
    }
  }
  return a.count == b.count && a.clipped == b.clipped && a.peakIndex == b.peakIndex &&
         a.hasConstellation == b.hasConstellation && a.fitValid == b.fitValid;
}

template <bool kQam16>
void AnalyseBesidePlainLoop(benchmark::State& state) {
  const int modulation = kQam16 ? 5 : 2;
  const Frame f = MakeFrame(0, modulation);
  FrameFigures ours{};
  FrameFigures plain{};
  auto analyse = [&] {
    ours = AnalyseFrame(f.formatCode, f.i.data(), f.q.data(), kFramePairs);
    benchmark::DoNotOptimize(ours);
    // Makes the compiler assume memory was read and changed, so it cannot reuse one call's result
    // for the rest of the batch.
    benchmark::ClobberMemory();
  };
  auto floor = [&] {
    PlainAnalysis<kQam16>(f.i.data(), f.q.data(), plain);
    benchmark::DoNotOptimize(plain);
    benchmark::ClobberMemory();
  };
  // Both sides must run before the check: the two structs start out zeroed and would otherwise
  // compare equal without any work done.
  analyse();
  floor();
  if (!SameFigures(ours, plain)) {
    state.SkipWithError("the plain loop and AnalyseFrame disagree");
    return;
  }
  bench::RunSideBySide(state, kBatch, analyse, floor);
  state.SetLabel(std::string("RDX-7310 ") + ModulationNames[modulation]);
}

BENCHMARK_TEMPLATE(AnalyseBesidePlainLoop, false)
    ->Name("AnalyseBesidePlainLoop/QPSK")
    ->ComputeStatistics("min", bench::Smallest);
BENCHMARK_TEMPLATE(AnalyseBesidePlainLoop, true)
    ->Name("AnalyseBesidePlainLoop/16QAM")
    ->ComputeStatistics("min", bench::Smallest);

// The analysis is done once outside the loop, so only the diagnosis is timed.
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

// The map holds a single frame and does not change between calls, unlike the full one in
// DensityAddFrame.
void DensityMaxCount(benchmark::State& state) {
  const Frame f = MakeFrame(0, 5);
  DensityMap map;
  map.AddFrame(f.i.data(), f.q.data(), kFramePairs);
  for (auto _ : state) benchmark::DoNotOptimize(map.MaxCount());
}

// These runs carry no ratio counter, so RatioReporter shows them in the table but prints no
// closing line for them.
BENCHMARK(AnalyseOneFrame)->Apply(AllFormats);
BENCHMARK(DiagnoseOneFrame);
BENCHMARK(DensityAddFrame);
BENCHMARK(DensityMaxCount);

}  // namespace

// The exit code is 1 for an unrecognised argument and otherwise 0; a ratio above the goal does not
// change it.
int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, kGoal); }
