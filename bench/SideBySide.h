#pragma once
// Times our code beside its floor (a plain program doing the same work) inside one benchmark:
// the two run in alternating batches, each batch timed in this thread's CPU time, so that a
// change in the machine's load falls on both alike and the ratio stays put while the
// absolute figures move. Each run reports the time of one call of each (ours_us, floor_us)
// and ratio = ours / floor; with --benchmark_repetitions the aggregates (median, min among
// them) cover the counters too, and RatioReporter closes with one line per benchmark.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

inline double ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

template <class Work>
double TimedBatch(int batch, Work& work) {
  const double start = ThreadCpuNs();
  for (int k = 0; k < batch; ++k) work();
  return ThreadCpuNs() - start;
}

// batch calls of each per iteration, whichever went second last time going first.
template <class Ours, class Floor>
void RunSideBySide(benchmark::State& state, int batch, Ours ours, Floor floor) {
  double oursNs = 0.0;
  double floorNs = 0.0;
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) {
      oursNs += TimedBatch(batch, ours);
      floorNs += TimedBatch(batch, floor);
    } else {
      floorNs += TimedBatch(batch, floor);
      oursNs += TimedBatch(batch, ours);
    }
    oursFirst = !oursFirst;
  }
  const double calls = static_cast<double>(state.iterations()) * batch;
  state.counters["ours_us"] = oursNs / calls / 1e3;
  state.counters["floor_us"] = floorNs / calls / 1e3;
  state.counters["ratio"] = floorNs > 0.0 ? oursNs / floorNs : 0.0;
}

// The smallest of the repetitions, beside Google Benchmark's mean, median and deviation.
inline double Smallest(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// The console table, then per side-by-side benchmark: the median and the minimum of the
// ratios of its runs, and the goal.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, as the library's own reporter does.
  explicit RatioReporter(double goal)
      : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular), goal_(goal) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto ratio = run.counters.find("ratio");
      if (ratio == run.counters.end()) continue;
      ratios_[run.run_name.str()].push_back(ratio->second.value);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (auto& [name, values] : ratios_) {
      std::sort(values.begin(), values.end());
      const std::size_t n = values.size();
      const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
      std::printf("ratio to floor  %-40s median %.3f  min %.3f  (%zu runs, goal <= %.2f)\n",
                  name.c_str(), median, values.front(), n, goal_);
    }
  }

 private:
  double goal_;
  std::map<std::string, std::vector<double>> ratios_;
};

// Runs the benchmarks the command line selects with the ratio lines at the end.
inline int RunWithRatios(int argc, char** argv, double goal) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(goal);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
