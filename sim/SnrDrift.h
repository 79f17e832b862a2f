#pragma once
// The signal-to-noise ratio of a modem of the simulated fleet, frame by frame: a slow random
// walk of a few dB about its own level, held within kSpanDb of it, and now and then a fade
// (rain over the dish) that takes kFadeMinDb to kFadeMaxDb off for a few tens of frames.
// Deterministic for a seed.
#include <cstdint>

class SnrDrift {
 public:
  static constexpr double kStepDb = 0.1;  // standard deviation of one frame's step
  static constexpr double kSpanDb = 3.0;  // the walk stays within this of the level
  static constexpr double kFadeChance = 0.002;
  static constexpr double kFadeMinDb = 6.0, kFadeMaxDb = 15.0;
  static constexpr int kFadeMinFrames = 10, kFadeMaxFrames = 40;

  SnrDrift(std::uint64_t seed, double levelDb);

  // The ratio for the next frame.
  double Next();
  double LevelDb() const { return levelDb; }
  bool Fading() const { return fadeLeft > 0; }

 private:
  double Uniform();   // [0, 1)
  double Gaussian();  // mean 0, variance 1

  std::uint64_t state;
  const double levelDb;
  double offsetDb = 0.0;
  int fadeLeft = 0;
  double fadeDb = 0.0;
};
