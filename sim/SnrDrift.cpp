#include "sim/SnrDrift.h"

#include <cmath>

SnrDrift::SnrDrift(std::uint64_t seed, double levelDb)
    : state(seed ^ 0xD1B54A32D192ED03ull), levelDb(levelDb) {}

double SnrDrift::Uniform() {
  // splitmix64, as the frame synthesiser draws its noise
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

double SnrDrift::Gaussian() {
  const double r = std::sqrt(-2.0 * std::log(1.0 - Uniform()));
  return r * std::cos(2.0 * M_PI * Uniform());
}

double SnrDrift::Next() {
  // The walk leans back towards the level, so that it wanders without running off.
  offsetDb += kStepDb * Gaussian() - 0.01 * offsetDb;
  if (offsetDb > kSpanDb) offsetDb = kSpanDb;
  if (offsetDb < -kSpanDb) offsetDb = -kSpanDb;
  if (fadeLeft > 0) {
    --fadeLeft;
  } else if (Uniform() < kFadeChance) {
    fadeLeft = kFadeMinFrames + static_cast<int>(Uniform() * (kFadeMaxFrames - kFadeMinFrames));
    fadeDb = kFadeMinDb + Uniform() * (kFadeMaxDb - kFadeMinDb);
  }
  const double snr = levelDb + offsetDb - (fadeLeft > 0 ? fadeDb : 0.0);
  return snr > 0.0 ? snr : 0.0;
}
