/*
 * Adds points to a ring that sheds expired ones first and doubles only if still full.
 */
#include "analysis/TrendBuffer.h"

void TrendBuffer::Add(double timeS, double evmDb, double merDb) {
  if (size > 0 && timeS < At(size - 1).timeS) size = 0;
  if (size == 0) oldest = 0;
  while (size > 0 && At(0).timeS < timeS - spanS) {
    oldest = (oldest + 1) % static_cast<int>(ring.size());
    --size;
  }
  if (size == static_cast<int>(ring.size())) {
    // Full: lay the points out afresh, oldest first, in twice the room.
    std::vector<TrendPoint> grown;
    grown.reserve(ring.empty() ? 64 : ring.size() * 2);
    for (int k = 0; k < size; ++k) grown.push_back(At(k));
    // size() is the modulus for wrapping, so the spare room must count as elements.
    grown.resize(grown.capacity());
    ring.swap(grown);
    oldest = 0;
  }
  ring[(oldest + size) % ring.size()] = {timeS, evmDb, merDb};
  ++size;
}
