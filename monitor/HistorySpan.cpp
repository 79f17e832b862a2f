/*
 * Condenses measured frames into running sums that can be joined without going back to the frames.
 * OneFrame makes the smallest span, Append extends one in time order, and Merge joins spans that
 * overlap. Both treat an evm.count of 0 as empty, and an empty target becomes a copy of the other
 * span.
 */
#include "monitor/HistorySpan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace monitor {

namespace {

double Power(double db) { return std::pow(10.0, -db / 10.0); }

}  // namespace

void DbSummary::Add(double db) {
  // The first figure sets both bounds, or the initial 0.0 would stay as a false lowest or highest.
  if (count == 0) {
    lowDb = highDb = db;
  }
  ++count;
  lowDb = std::min(lowDb, db);
  highDb = std::max(highDb, db);
  powerSum += Power(db);
}

void DbSummary::Add(const DbSummary& other) {
  if (other.count == 0) return;
  if (count == 0) {
    *this = other;
    return;
  }
  count += other.count;
  lowDb = std::min(lowDb, other.lowDb);
  highDb = std::max(highDb, other.highDb);
  powerSum += other.powerSum;
}

double DbSummary::MeanDb() const {
  // Averages powers, not dB: 20 and 30 dB give (0.01 + 0.001) / 2 = 0.0055, about 22.6 dB.
  const double mean = powerSum / static_cast<double>(count);
  return mean > 0 ? -10.0 * std::log10(mean) : std::numeric_limits<double>::infinity();
}

DbSummary DbSummary::FromMean(long count, double lowDb, double highDb, double meanDb) {
  DbSummary s;
  s.count = count;
  s.lowDb = lowDb;
  s.highDb = highDb;
  s.powerSum = static_cast<double>(count) * Power(meanDb);
  return s;
}

FrameSpan FrameSpan::OneFrame(std::int64_t timeMs, double evmDb, int intervalMs) {
  FrameSpan span;
  span.firstMs = span.lastMs = timeMs;
  span.intervalMs = intervalMs;
  span.evm.Add(evmDb);
  return span;
}

std::int64_t CountedGapMs(const FrameSpan& before, const FrameSpan& after) {
  const std::int64_t gap = after.firstMs - before.lastMs;
  return gap <= 3LL * after.intervalMs ? gap : 0;
}

void Append(FrameSpan* span, const FrameSpan& after) {
  if (span->evm.count == 0) {
    *span = after;
    return;
  }
  // Must come before lastMs moves on, as the gap is measured from the old end.
  span->coveredMs += CountedGapMs(*span, after) + after.coveredMs;
  span->lastMs = after.lastMs;
  span->evm.Add(after.evm);
}

void Merge(FrameSpan* span, const FrameSpan& other) {
  if (other.evm.count == 0) return;
  if (span->evm.count == 0) {
    *span = other;
    return;
  }
  // intervalMs follows the earliest frame, because CountedGapMs judges the gap before a span by
  // it.
  if (other.firstMs < span->firstMs) {
    span->firstMs = other.firstMs;
    span->intervalMs = other.intervalMs;
  }
  span->lastMs = std::max(span->lastMs, other.lastMs);
  span->coveredMs += other.coveredMs;
  span->evm.Add(other.evm);
}

double ShareBelow(const DbSummary& evm, double limitDb) {
  if (evm.highDb < limitDb) return 1.0;
  // With 20 to 30 dB, a limit of 23 gives 0.3 below; a limit of 20 gives 0.
  if (!(evm.lowDb < limitDb)) return 0.0;
  // lowDb < limitDb <= highDb; a highest of +inf (ideal points) makes it 0.
  return (limitDb - evm.lowDb) / (evm.highDb - evm.lowDb);
}

}
