#pragma once
// Makes IQ frames as a modem would send them: each sample pair is an ideal point of the
// model's constellation for the modulation, chosen at random, plus Gaussian noise whose mean
// error power is the constellation's reference power divided by 10^(snrDb/10), so that the
// EVM reads about snrDb. Values are rounded and clamped to 0..255. Deterministic for a seed.
// Impairments of the demodulator can be laid on top, each with its own signature.
#include <cstdint>
#include <vector>

#include "quality/Constellations.h"

// The ideal points of a model (0..2) and modulation (0..7). A modulation the model has no
// constellation for, and "NONE", take the QPSK points of the model.
std::vector<IdealPoint> IdealConstellation(int model, int modulation);

// What a receiver does to the signal, in the order it is applied to a sample (centred on
// 128): the phase of the symbol jitters, the noise is added, the I and Q branches are scaled
// unevenly and Q leans toward I, the whole is scaled, and a DC offset moves both axes before
// the value is rounded and clipped to 0..255. The defaults leave the frame untouched.
struct Impairments {
  double iOffset = 0.0, qOffset = 0.0;  // LSB
  double gainImbalanceDb = 0.0;         // I scaled by +G/2 dB, Q by -G/2 dB
  double skewDeg = 0.0;                 // Q measured along an axis rotated toward I by this
  double phaseNoiseDeg = 0.0;           // RMS of a Gaussian phase error of each symbol
  double scale = 1.0;                   // amplitude; values past 0 and 255 clip

  bool Any() const {
    return iOffset != 0.0 || qOffset != 0.0 || gainImbalanceDb != 0.0 || skewDeg != 0.0 ||
           phaseNoiseDeg != 0.0 || scale != 1.0;
  }
};

class FrameSynth {
 public:
  explicit FrameSynth(std::uint64_t seed) : state(seed ? seed : 0x9E3779B97F4A7C15ull) {}

  // Fills out[0..2049]: 1024 pairs, then the model and modulation bytes. A negative snrDb
  // gives ideal points without noise.
  void Make(int model, int modulation, double snrDb, unsigned char* out,
            const Impairments& impairments = {});

 private:
  std::uint64_t Next();
  double Uniform();   // (0, 1)
  double Gaussian();  // mean 0, variance 1
  // One sample of an impaired frame, centred: from the ideal point to the received value.
  // sigma and sigmaQ are the noise's deviations on I and on Q.
  IdealPoint Impair(IdealPoint ideal, double sigma, double sigmaQ, const Impairments& impairments);

  std::uint64_t state;
  bool haveSpare = false;
  double spare = 0.0;
};
