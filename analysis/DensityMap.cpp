/*
 * Keeps a ring of the last frames' cell indices beside the running counts, so that dropping the
 * oldest frame undoes just its own increments and nothing is recounted.
 */
#include "analysis/DensityMap.h"

#include <algorithm>
#include <cmath>

namespace {

// The negated test takes NaN to 0 too, before lround could see it.
int ToByte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<int>(std::lround(v));
}

}  // namespace

DensityMap::DensityMap()
    : counts(static_cast<std::size_t>(kSide * kSide), 0),
      cells(static_cast<std::size_t>(kFrames * kMaxSamples), 0) {}

void DensityMap::AddFrame(const double* iValues, const double* qValues, int count) {
  count = std::clamp(count, 0, kMaxSamples);
  int slot;
  if (frames == kFrames) {
    slot = oldest;
    const std::uint16_t* gone = &cells[static_cast<std::size_t>(slot) * kMaxSamples];
    for (int k = 0; k < slotSamples[slot]; ++k) --counts[gone[k]];
    oldest = (oldest + 1) % kFrames;
  } else {
    slot = (oldest + frames) % kFrames;
    ++frames;
  }
  std::uint16_t* cell = &cells[static_cast<std::size_t>(slot) * kMaxSamples];
  for (int k = 0; k < count; ++k) {
    // I 3, Q 2 lands in cell 2 * 256 + 3 = 515; the largest, 65535, just fits 16 bits.
    cell[k] = static_cast<std::uint16_t>(ToByte(qValues[k]) * kSide + ToByte(iValues[k]));
    ++counts[cell[k]];
  }
  slotSamples[slot] = count;
  ++generation;
}

void DensityMap::Clear() {
  std::fill(counts.begin(), counts.end(), 0);
  slotSamples.fill(0);
  oldest = 0;
  frames = 0;
  ++generation;
}

int DensityMap::MaxCount() const { return *std::max_element(counts.begin(), counts.end()); }
