#pragma once
// The EVM and MER of the frames of the last span of time (10 minutes unless told), oldest
// first. Times are seconds of one monotonic clock, given by the caller; a time earlier than
// the newest point's starts the buffer afresh, so a clock that jumps back leaves no knot.
// Storage grows to what one span holds and is then reused.
#include <vector>

struct TrendPoint {
  double timeS, evmDb, merDb;
};

class TrendBuffer {
 public:
  explicit TrendBuffer(double spanS = 600.0) : spanS(spanS) {}

  // Adds a point and forgets those older than timeS - span (a point exactly span old stays).
  void Add(double timeS, double evmDb, double merDb);
  void Clear() { size = 0; }

  int Size() const { return size; }
  const TrendPoint& At(int k) const { return ring[(oldest + k) % ring.size()]; }
  double SpanS() const { return spanS; }

 private:
  double spanS;
  std::vector<TrendPoint> ring;
  int oldest = 0;
  int size = 0;
};
