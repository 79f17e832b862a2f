// Reconnect backoff: 1 s doubling to 60 s, shortened by at most a fifth, reset by a success.
#include <gtest/gtest.h>

#include <set>

#include "monitor/Backoff.h"

using monitor::Backoff;

namespace {

// The tests drive a Backoff by hand: the clock moves only when a test advances it and the jitter
// draw is whatever chance holds, so delays can be compared exactly. The callback made in Make
// captures this, so a Script must outlive its Backoff and stay where it is.
struct Script {
  plat::ScriptedClock clock{1000000};
  double chance = 0.0;
  Backoff Make() {
    return Backoff(clock, [this] { return chance; });
  }
};

TEST(Backoff, DoublesFromOneSecondToSixtyWithoutJitter) {
  Script script;
  Backoff backoff = script.Make();
  // The seventh delay would double to 64000 and is held at 60000.
  const std::int64_t expected[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
  for (std::int64_t delay : expected) {
    EXPECT_EQ(backoff.Failed(), delay);
    EXPECT_EQ(backoff.NextAttemptMs(), script.clock.NowMs() + delay);
  }
  EXPECT_EQ(Backoff::NominalDelayMs(0), 0);
  EXPECT_EQ(Backoff::NominalDelayMs(1000), 60000) << "no overflow after many failures";
}

TEST(Backoff, JitterShortensEachDelayByAtMostAFifth) {
  // The delay is the nominal one times (1 - chance / 5): a chance of 0.5 turns 60000 into 54000.
  // Draws outside 0 to 1 count as the nearer end, so 7.0 gives 48000 and -1.0 the full 60000.
  const struct {
    double chance;
    std::int64_t first, seventh;
  } cases[] = {{0.0, 1000, 60000},
               {0.5, 900, 54000},
               {0.999999, 800, 48000},
               {7.0, 800, 48000},
               {-1.0, 1000, 60000}};
  for (const auto& c : cases) {
    Script script;
    script.chance = c.chance;
    Backoff backoff = script.Make();
    EXPECT_EQ(backoff.Failed(), c.first) << c.chance;
    // Failures two to six, so that the next is the seventh, the first at the cap.
    for (int k = 2; k < 7; ++k) backoff.Failed();
    EXPECT_EQ(backoff.Failed(), c.seventh) << c.chance;
  }
}

TEST(Backoff, ReadyOnlyOnceTheDelayHasPassed) {
  Script script;
  Backoff backoff = script.Make();
  EXPECT_TRUE(backoff.Ready()) << "nothing failed yet";
  backoff.Failed();
  backoff.Failed();  // 2 s
  EXPECT_FALSE(backoff.Ready());
  // One millisecond short of the 2000, to pin the exact boundary.
  script.clock.Advance(1999);
  EXPECT_FALSE(backoff.Ready());
  script.clock.Advance(1);
  EXPECT_TRUE(backoff.Ready());
  backoff.Succeeded();
  EXPECT_EQ(backoff.Failures(), 0);
  EXPECT_EQ(backoff.Failed(), 1000) << "a success starts the series again";
}

TEST(Backoff, SeededRandomSpreadsModemsLostTogether) {
  Script script;
  std::set<std::int64_t> delays;
  for (std::uint64_t seed = 1; seed <= 50; ++seed) {
    Backoff backoff(script.clock, monitor::SeededRandom(seed));
    for (int k = 0; k < 6; ++k) backoff.Failed();
    const std::int64_t delay = backoff.Failed();
    EXPECT_GE(delay, 48000);
    EXPECT_LE(delay, 60000);
    delays.insert(delay);
  }
  // The set drops equal delays, so at most nine of the fifty may coincide with another's.
  EXPECT_GT(delays.size(), 40u) << "fifty modems would come back at few distinct moments";
}

}
