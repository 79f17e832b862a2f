#pragma once
// When to try a failed modem again: 1 s after the first failure, doubling with each failure
// after it up to 60 s, each delay shortened by a random part of up to a fifth (jitter), so
// that modems lost together (a hub's link going down) do not all come back in the same
// instant. A success (for the fleet: a frame, not a login) starts the series again. Time
// comes from the clock it is given and chance from the function it is given, so a test can
// script both.
#include <cstdint>
#include <functional>

#include "platform/Clock.h"

namespace monitor {

class Backoff {
 public:
  using Random = std::function<double()>;  // uniform in [0, 1)

  static constexpr std::int64_t kFirstMs = 1000;
  static constexpr std::int64_t kMostMs = 60000;
  static constexpr double kJitter = 0.2;

  // The clock outlives the backoff.
  Backoff(const plat::Clock& clock, Random random);

  // Records a failure now; returns the delay chosen before the next attempt.
  std::int64_t Failed();
  // Records a success: the next failure waits kFirstMs again.
  void Succeeded();
  // True when no failure is pending or its delay has passed.
  bool Ready() const;
  // The clock time of the next attempt (now or earlier when Ready).
  std::int64_t NextAttemptMs() const { return nextMs; }
  int Failures() const { return failures; }

  // The delay before jitter after `failures` failures in a row (1 s, 2 s, 4 s ... 60 s).
  static std::int64_t NominalDelayMs(int failures);

 private:
  const plat::Clock* clock;
  Random random;
  int failures = 0;
  std::int64_t nextMs = 0;
};

// A random source for Backoff: a seeded generator of its own.
Backoff::Random SeededRandom(std::uint64_t seed);

}
