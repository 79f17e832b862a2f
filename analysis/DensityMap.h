#pragma once
// The density of the samples of the last frames: for each sample value (I, Q) the number of
// samples that fell on it among the last kFrames frames. A frame added past that many drops
// the oldest one's samples. The counts never allocate after construction; a view caches its
// image and redraws only when Generation() has moved.
#include <array>
#include <cstdint>
#include <vector>

class DensityMap {
 public:
  static constexpr int kFrames = 32;
  static constexpr int kSide = 256;
  static constexpr int kMaxSamples = 1024;

  DensityMap();

  // The samples of one frame (whole values 0..255; anything outside is taken to its nearest
  // rail); samples past kMaxSamples are not counted.
  void AddFrame(const double* iValues, const double* qValues, int count);
  void Clear();

  int FrameCount() const { return frames; }
  int Count(int i, int q) const {
    return counts[static_cast<std::size_t>(q) * kSide + static_cast<std::size_t>(i)];
  }
  // The counts row by row: row q holds I values 0..255.
  const std::uint16_t* Counts() const { return counts.data(); }
  int MaxCount() const;
  std::uint64_t Generation() const { return generation; }

 private:
  std::vector<std::uint16_t> counts;  // kSide * kSide
  std::vector<std::uint16_t> cells;   // per frame slot: the count index of each sample
  std::array<int, kFrames> slotSamples{};
  int oldest = 0;
  int frames = 0;
  std::uint64_t generation = 0;
};
