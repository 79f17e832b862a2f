#include "sim/FrameSynth.h"

#include <cmath>

// The estimators' own constellations; a type the family lacks, and "NONE", take its QPSK.
std::vector<IdealPoint> IdealConstellation(int model, int modulation) {
  if (model < 0 || model > 2) model = 0;
  const EvmReference* r = nullptr;
  if (modulation >= 1 && modulation <= 7) {
    r = FindEvmReference(model, static_cast<std::uint32_t>(modulation - 1));
  }
  return IdealPoints(r ? *r : *FindEvmReference(model, 1));
}

std::uint64_t FrameSynth::Next() {
  // splitmix64
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double FrameSynth::Uniform() { return (static_cast<double>(Next() >> 11) + 0.5) * 0x1.0p-53; }

double FrameSynth::Gaussian() {
  if (haveSpare) {
    haveSpare = false;
    return spare;
  }
  const double r = std::sqrt(-2.0 * std::log(Uniform()));
  const double phi = 2.0 * M_PI * Uniform();
  spare = r * std::sin(phi);
  haveSpare = true;
  return r * std::cos(phi);
}

IdealPoint FrameSynth::Impair(IdealPoint p, double sigma, double sigmaQ, const Impairments& m) {
  // The noise is drawn first, as for a frame without impairments.
  const double noiseI = sigma * Gaussian();
  const double noiseQ = sigmaQ * Gaussian();
  double x = p.i - 128.0;
  double y = p.q - 128.0;
  if (m.phaseNoiseDeg != 0.0) {
    const double phase = m.phaseNoiseDeg * Gaussian() * M_PI / 180.0;
    const double c = std::cos(phase);
    const double s = std::sin(phase);
    const double rx = x * c - y * s;
    y = x * s + y * c;
    x = rx;
  }
  x += noiseI;
  y += noiseQ;
  const double skew = m.skewDeg * M_PI / 180.0;
  y = y * std::cos(skew) + x * std::sin(skew);
  x *= std::pow(10.0, m.gainImbalanceDb / 40.0);
  y *= std::pow(10.0, -m.gainImbalanceDb / 40.0);
  return {128.0 + x * m.scale + m.iOffset, 128.0 + y * m.scale + m.qOffset};
}

void FrameSynth::Make(int model, int modulation, double snrDb, unsigned char* out,
                      const Impairments& impairments) {
  const std::vector<IdealPoint> points = IdealConstellation(model, modulation);
  double power = 0.0;
  for (const IdealPoint& p : points) power += (p.i - 128) * (p.i - 128) + (p.q - 128) * (p.q - 128);
  power /= static_cast<double>(points.size());
  // The error power is shared by the two axes, except where the estimator measures I alone
  // (BPSK of model 1): there the I axis carries all of it and Q none. The Q noise is drawn
  // all the same, so that a seed gives the frames after this one as it always has.
  const bool iAlone = model == 1 && modulation == 1;
  const double axes = iAlone ? 1.0 : 2.0;
  const double sigma = snrDb < 0 ? 0.0 : std::sqrt(power / std::pow(10.0, snrDb / 10.0) / axes);
  const double sigmaQ = iAlone ? 0.0 : sigma;
  auto toByte = [](double v) {
    const double r = std::round(v);
    return static_cast<unsigned char>(r < 0 ? 0 : r > 255 ? 255 : r);
  };
  for (int k = 0; k < 1024; ++k) {
    const IdealPoint& p = points[Next() % points.size()];
    if (impairments.Any()) {
      const IdealPoint v = Impair(p, sigma, sigmaQ, impairments);
      out[2 * k] = toByte(v.i);
      out[2 * k + 1] = toByte(v.q);
      continue;
    }
    out[2 * k] = toByte(p.i + sigma * Gaussian());
    out[2 * k + 1] = toByte(p.q + sigmaQ * Gaussian());
  }
  out[2048] = static_cast<unsigned char>(model);
  out[2049] = static_cast<unsigned char>(modulation);
}
