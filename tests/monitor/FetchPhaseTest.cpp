// When each modem of a fleet fetches: phases spread so evenly that no tenth of the interval
// holds more than a tenth of the fleet and one, the same for the same fleet whatever the
// order of its file, hardly moved when a modem comes or goes; and a start counted from the
// one planned before it, so that a late start does not push the later ones back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "monitor/FetchPhase.h"

namespace {

std::vector<std::string> Names(int count, const std::string& stem = "sim-") {
  std::vector<std::string> names;
  for (int k = 1; k <= count; ++k) names.push_back(stem + std::to_string(k));
  return names;
}

std::vector<std::int64_t> Phases(const std::vector<std::string>& names, std::int64_t intervalMs) {
  std::vector<const std::string*> pointers;
  for (const std::string& name : names) pointers.push_back(&name);
  return monitor::SpreadPhases(pointers, intervalMs);
}

// The most starts in any window of widthMs (of any position, wrapping round the interval).
int BusiestWindow(std::vector<std::int64_t> phases, std::int64_t intervalMs, std::int64_t widthMs) {
  std::sort(phases.begin(), phases.end());
  const std::size_t n = phases.size();
  int most = 0;
  for (std::size_t first = 0; first < n; ++first) {
    int inside = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::int64_t after =
          (phases[(first + k) % n] - phases[first] + intervalMs) % intervalMs;
      if (after >= widthMs) break;
      ++inside;
    }
    most = std::max(most, inside);
  }
  return most;
}

TEST(FetchPhase, AnyTenthOfTheIntervalHoldsAtMostATenthOfTheFleetAndOne) {
  for (const int count : {10, 100, 101, 137, 250, 1000, 3001}) {
    for (const std::int64_t interval : {1000, 5000, 333}) {
      const std::vector<std::int64_t> phases = Phases(Names(count), interval);
      ASSERT_EQ(phases.size(), static_cast<std::size_t>(count));
      for (const std::int64_t phase : phases) {
        EXPECT_GE(phase, 0);
        EXPECT_LT(phase, interval);
      }
      const int busiest = BusiestWindow(phases, interval, interval / 10);
      EXPECT_LE(busiest, (count + 9) / 10 + 1) << count << " modems every " << interval << " ms";
      if (count >= 100) {
        EXPECT_LE(busiest, 2 * count / 10) << "within twice the mean";
      }
    }
  }
}

TEST(FetchPhase, AModemKeepsItsPhaseWhateverTheOrderOfTheFile) {
  std::vector<std::string> names = Names(200, "hub-");
  const std::vector<std::int64_t> phases = Phases(names, 1000);
  EXPECT_EQ(Phases(names, 1000), phases) << "the same at every start";
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  const std::vector<std::int64_t> again = Phases(reversed, 1000);
  for (std::size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(again[names.size() - 1 - k], phases[k]) << names[k];
  }
  // Not the order of the file: neighbours in it are not neighbours in time.
  int ascending = 0;
  for (std::size_t k = 1; k < phases.size(); ++k) ascending += phases[k] > phases[k - 1] ? 1 : 0;
  EXPECT_LT(ascending, 150);
  EXPECT_GT(ascending, 50);
}

TEST(FetchPhase, OneModemMoreMovesTheOthersByAboutOneStep) {
  std::vector<std::string> names = Names(500);
  const std::vector<std::int64_t> before = Phases(names, 1000);
  names.push_back("newcomer");
  const std::vector<std::int64_t> after = Phases(names, 1000);
  for (std::size_t k = 0; k + 1 < names.size(); ++k) {
    const std::int64_t shift = monitor::PhaseShift(before[k], after[k], 1000);
    EXPECT_LE(std::abs(shift), 1000 / 500 + 1) << names[k];
  }
}

TEST(FetchPhase, StartsComeAtThePhaseAndCountFromThePlannedStart) {
  const struct {
    std::int64_t now, phase, interval, first;
  } firsts[] = {
      {0, 0, 1000, 0},
      {1, 0, 1000, 1000},
      {999, 0, 1000, 1000},
      {12345, 700, 1000, 12700},
      {12700, 700, 1000, 12700},
      {12701, 700, 1000, 13700},
      {5, 3, 0, 5},
      {-10, 3, 7, -4},
  };
  for (const auto& c : firsts) {
    EXPECT_EQ(monitor::FirstStartAtPhase(c.now, c.phase, c.interval), c.first)
        << c.now << " " << c.phase << " " << c.interval;
  }
  const struct {
    std::int64_t planned, now, interval, from;
  } counts[] = {
      {1000, 1000, 1000, 1000},  // on time
      {1000, 1030, 1000, 1000},  // 30 ms late: the next is still at 2000
      {1000, 1999, 1000, 1000},
      {1000, 2000, 1000, 2000},  // a whole interval late: the missed start is not made up
      {1000, 4500, 1000, 4000},
      {1000, 1400, 0, 1400},
  };
  for (const auto& c : counts) {
    EXPECT_EQ(monitor::CountFrom(c.planned, c.now, c.interval), c.from)
        << c.planned << " " << c.now << " " << c.interval;
  }
  const struct {
    std::int64_t from, to, interval, shift;
  } shifts[] = {
      {100, 150, 1000, 50}, {150, 100, 1000, -50}, {900, 100, 1000, 200}, {100, 900, 1000, -200},
      {0, 500, 1000, 500},  {0, 501, 1000, -499},  {3, 9, 0, 0},
  };
  for (const auto& c : shifts) {
    EXPECT_EQ(monitor::PhaseShift(c.from, c.to, c.interval), c.shift)
        << c.from << " " << c.to << " " << c.interval;
  }
}

}  // namespace
