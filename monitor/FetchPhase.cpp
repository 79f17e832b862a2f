/*
 * Places fetch starts on a repeating grid: SpreadPhases gives each name an offset within the
 * interval, and the other functions find the first start at an offset, the start to count on from
 * after a delay, and the shortest move between offsets. They share no state.
 */
#include "monitor/FetchPhase.h"

#include <algorithm>
#include <numeric>

#include "monitor/NameHash.h"

namespace monitor {

std::vector<std::int64_t> SpreadPhases(const std::vector<const std::string*>& names,
                                       std::int64_t intervalMs) {
  const std::size_t n = names.size();
  std::vector<std::uint64_t> hashes(n);
  for (std::size_t k = 0; k < n; ++k) hashes[k] = NameHash(*names[k]);
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Equal hashes fall back to the names, so a modem's rank does not depend on the order of the
  // input.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return hashes[a] != hashes[b] ? hashes[a] < hashes[b] : *names[a] < *names[b];
  });
  std::vector<std::int64_t> phases(n, 0);
  if (intervalMs <= 0) return phases;
  for (std::size_t rank = 0; rank < n; ++rank) {
    phases[order[rank]] =
        static_cast<std::int64_t>(rank) * intervalMs / static_cast<std::int64_t>(n);
  }
  return phases;
}

namespace {

// x mod m in 0 .. m - 1, for any sign of x.
std::int64_t Modulo(std::int64_t x, std::int64_t m) {
  const std::int64_t r = x % m;
  return r < 0 ? r + m : r;
}

}  // namespace

std::int64_t FirstStartAtPhase(std::int64_t nowMs, std::int64_t phaseMs, std::int64_t intervalMs) {
  if (intervalMs <= 0) return nowMs;
  // At 1250 with phase 200 and interval 1000, -1050 wraps to 950, giving 2200.
  return nowMs + Modulo(phaseMs - nowMs, intervalMs);
}

std::int64_t CountFrom(std::int64_t plannedMs, std::int64_t nowMs, std::int64_t intervalMs) {
  if (intervalMs <= 0) return nowMs;
  if (nowMs - plannedMs < intervalMs) return plannedMs;
  // Whole intervals only, to stay in phase: planned 1000, now 3500, interval 1000 gives 3000.
  return plannedMs + (nowMs - plannedMs) / intervalMs * intervalMs;
}

std::int64_t PhaseShift(std::int64_t fromMs, std::int64_t toMs, std::int64_t intervalMs) {
  if (intervalMs <= 0) return 0;
  const std::int64_t forward = Modulo(toMs - fromMs, intervalMs);
  // From 100 to 900 in 1000, forward 800 becomes -200.
  return forward > intervalMs / 2 ? forward - intervalMs : forward;
}

}  // namespace monitor
