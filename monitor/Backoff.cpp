/*
 * Counts failures in a row and turns the count into the clock time of the next attempt: Failed
 * sets that time, Ready compares the clock with it, and Succeeded clears both.
 */
#include "monitor/Backoff.h"

#include <cmath>
#include <memory>
#include <random>

namespace monitor {

Backoff::Backoff(const plat::Clock& clock, Random random)
    : clock(&clock), random(std::move(random)) {}

std::int64_t Backoff::NominalDelayMs(int failures) {
  if (failures <= 0) return 0;
  std::int64_t delay = kFirstMs;
  // Doubling stops at 64000, which is then cut to 60000, so a large count cannot overflow.
  for (int k = 1; k < failures && delay < kMostMs; ++k) delay *= 2;
  return delay < kMostMs ? delay : kMostMs;
}

std::int64_t Backoff::Failed() {
  ++failures;
  const std::int64_t nominal = NominalDelayMs(failures);
  // A source that strays outside [0, 1) is held to it rather than trusted.
  double r = random();
  // The negated comparison also turns NaN into 0.
  if (!(r >= 0.0)) r = 0.0;
  if (r > 1.0) r = 1.0;
  // Third failure: nominal 4000, r 0.5, cut 400, delay 3600.
  const std::int64_t cut = std::llround(static_cast<double>(nominal) * kJitter * r);
  const std::int64_t delay = nominal - cut;
  nextMs = clock->NowMs() + delay;
  return delay;
}

void Backoff::Succeeded() {
  failures = 0;
  nextMs = 0;
}

bool Backoff::Ready() const { return failures == 0 || clock->NowMs() >= nextMs; }

Backoff::Random SeededRandom(std::uint64_t seed) {
  auto engine = std::make_shared<std::mt19937_64>(seed);
  return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

}
