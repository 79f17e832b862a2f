// A fleet's fetches spread over the interval, seen from the simulated modems' side: each
// modem records the moment each read of "savro:" arrives. The phase of a modem is taken as
// the earliest of its reads within the interval (a read comes after its planned start, by a
// round trip and whatever the machine's load adds, so the earliest of several is the
// nearest), and any tenth of the interval must then hold at most twice a tenth of the
// fleet. Fetching every modem at the same instant, the loop's way before phases, gives one
// tenth that holds them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>

#include "FleetSupport.h"
#include "tests/dialogs/TempDir.h"

namespace {

constexpr std::int64_t kIntervalMs = 1000;

// x mod m in [-m / 2, m / 2).
std::int64_t Wrapped(std::int64_t x, std::int64_t m) {
  std::int64_t r = ((x % m) + m) % m;
  return r >= m / 2 ? r - m : r;
}

// The modem's phase within the interval from the times its reads arrived.
std::int64_t PhaseOf(const std::vector<long long>& times) {
  std::int64_t earliest = 0;
  for (const long long t : times) earliest = std::min(earliest, Wrapped(t - times[0], kIntervalMs));
  return ((times[0] + earliest) % kIntervalMs + kIntervalMs) % kIntervalMs;
}

int BusiestTenth(std::vector<std::int64_t> phases) {
  std::sort(phases.begin(), phases.end());
  int most = 0;
  for (std::size_t first = 0; first < phases.size(); ++first) {
    int inside = 0;
    for (std::size_t k = 0; k < phases.size(); ++k) {
      const std::int64_t after =
          (phases[(first + k) % phases.size()] - phases[first] + kIntervalMs) % kIntervalMs;
      if (after >= kIntervalMs / 10) break;
      ++inside;
    }
    most = std::max(most, inside);
  }
  return most;
}

TEST(FleetSpread, EachModemsReadsArriveAtAPhaseOfItsOwn) {
  constexpr int kModems = 120;
  constexpr std::size_t kReads = 6;
  TempDir dir;
  SimFleet sim(dir.path, kModems, {"--arrivals"});
  ASSERT_EQ(sim.addresses.size(), static_cast<std::size_t>(kModems));
  ChildProcess monitor({BuiltProgram("tools/savro-monitor"), "--modems", sim.modemsFile,
                        "--interval-ms", std::to_string(kIntervalMs)},
                       dir.path + "/err.txt");
  MonitorAndSim both{monitor, *sim.process, {}, {}};
  std::map<std::string, std::vector<long long>> reads;
  std::size_t taken = 0;
  std::size_t complete = 0;
  ASSERT_TRUE(both.Until(
      [&] {
        for (; taken < both.arrivals.size(); ++taken) {
          std::vector<long long>& times = reads[both.arrivals[taken].modem];
          times.push_back(both.arrivals[taken].atMs);
          if (times.size() == kReads) ++complete;
        }
        return complete == kModems;
      },
      60000))
      << complete << " of " << kModems << " modems read " << kReads << " times\n"
      << ReadWhole(dir.path + "/err.txt");
  std::string rest;
  EXPECT_EQ(monitor.Signal(SIGTERM, &rest, 10000), 0);

  std::vector<std::int64_t> phases;
  for (auto& [modem, times] : reads) {
    ASSERT_GE(times.size(), kReads) << modem;
    times.resize(kReads);
    phases.push_back(PhaseOf(times));
    // One read an interval: the gaps between reads are an interval, give or take a delay.
    std::vector<long long> gaps;
    for (std::size_t k = 1; k < times.size(); ++k) gaps.push_back(times[k] - times[k - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_NEAR(static_cast<double>(gaps[gaps.size() / 2]), kIntervalMs, kIntervalMs / 10.0)
        << modem;
  }
  const int busiest = BusiestTenth(phases);
  RecordProperty("busiest_100ms", busiest);
  EXPECT_LE(busiest, 2 * kModems / 10)
      << "a tenth of the interval holds " << busiest << " of the " << kModems << " modems' reads";
}

}  // namespace
