#pragma once
// Makes IQ frames as a modem would send them: each sample pair is an ideal point of the
// model's constellation for the modulation, chosen at random, plus Gaussian noise whose mean
// error power is the constellation's reference power divided by 10^(snrDb/10), so that the
// EVM reads about snrDb. Values are rounded and clamped to 0..255. Deterministic for a seed.
#include <cstdint>
#include <vector>

#include "quality/Constellations.h"

// The ideal points of a model (0..2) and modulation (0..7). A modulation the model has no
// constellation for, and "NONE", take the QPSK points of the model.
std::vector<IdealPoint> IdealConstellation(int model, int modulation);

class FrameSynth {
 public:
  explicit FrameSynth(std::uint64_t seed) : state(seed ? seed : 0x9E3779B97F4A7C15ull) {}

  // Fills out[0..2049]: 1024 pairs, then the model and modulation bytes. A negative snrDb
  // gives ideal points without noise.
  void Make(int model, int modulation, double snrDb, unsigned char* out);

 private:
  std::uint64_t Next();
  double Uniform();   // (0, 1)
  double Gaussian();  // mean 0, variance 1

  std::uint64_t state;
  bool haveSpare = false;
  double spare = 0.0;
};
