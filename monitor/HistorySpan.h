#pragma once
// What the history knows of a stretch of one modem's measured frames (those with a
// constellation): one frame as it came, or the frames of a minute summed up. The roll-up
// makes a minute's span by appending its frames one by one, and the report adds up spans,
// minutes and frames alike, with the same few rules, so that a span of frames reports the
// same figures whether it is read raw or as the minutes made of it.
#include <cstdint>

namespace monitor {

// Figures in dB summed up: how many, the lowest, the highest, and the sum of their linear
// powers (10^(-dB/10): the error power of an EVM or MER; 0 for +inf, the ideal points).
struct DbSummary {
  long count = 0;
  double lowDb = 0.0, highDb = 0.0;
  double powerSum = 0.0;

  void Add(double db);
  void Add(const DbSummary& other);
  // The mean of the linear powers, written back in dB (+inf when every power is 0). Only
  // for a summary that holds a figure.
  double MeanDb() const;
  // The summary of `count` figures from their lowest, highest and mean in dB.
  static DbSummary FromMean(long count, double lowDb, double highDb, double meanDb);
};

// A stretch of one modem's measured frames, in time order.
struct FrameSpan {
  std::int64_t firstMs = 0, lastMs = 0;  // of its first and last frame
  int intervalMs = 0;                    // the polling interval of its first frame
  // The time between its consecutive frames, leaving out each gap of more than three
  // polling intervals (the modem was not being watched).
  std::int64_t coveredMs = 0;
  DbSummary evm;

  static FrameSpan OneFrame(std::int64_t timeMs, double evmDb, int intervalMs);
};

// The gap from `before` to the span that comes after it when it counts (at most three
// polling intervals of the later one), else 0.
std::int64_t CountedGapMs(const FrameSpan& before, const FrameSpan& after);

// Adds the span that comes after `span` in time to it.
void Append(FrameSpan* span, const FrameSpan& after);

// Adds a span of the same modem that overlaps `span` in time (frames that came late for a
// minute already summed up): the figures are exact, the covered time is the sum of both.
void Merge(FrameSpan* span, const FrameSpan& other);

// How much of a span lay below limitDb: 1 when even its highest EVM is below, 0 when its
// lowest is not; in between (its frames on both sides), where the limit falls between its
// lowest and highest EVM, as if they were spread evenly between them.
double ShareBelow(const DbSummary& evm, double limitDb);

}
