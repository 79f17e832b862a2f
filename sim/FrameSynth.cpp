#include "sim/FrameSynth.h"

#include <cmath>

namespace {

const double kTan = std::tan(0.39269875);

void AddMirrored(std::vector<IdealPoint>& points, double dI, double dQ) {
  for (double si : {-1.0, 1.0}) {
    for (double sq : {-1.0, 1.0}) {
      if (dI == 0.0 && si < 0) continue;
      if (dQ == 0.0 && sq < 0) continue;
      points.push_back({128.0 + si * dI, 128.0 + sq * dQ});
    }
  }
}

void AddPsk(std::vector<IdealPoint>& points, double big, double small) {
  AddMirrored(points, big, small);
  AddMirrored(points, small, big);
}

}  // namespace

std::vector<IdealPoint> IdealConstellation(int model, int modulation) {
  static const double bpsk[3] = {64, 72, 68};
  static const double qpsk[3] = {64, 64, 68};
  static const double psk8[3] = {64, 88, 88};
  static const double qam16[3] = {64, 56, 62};
  if (model < 0 || model > 2) model = 0;
  const bool supported = modulation >= 1 && modulation <= 7 && !(model == 1 && modulation >= 6) &&
                         !(model == 2 && modulation == 7);
  std::vector<IdealPoint> points;
  if (!supported) modulation = 2;
  switch (modulation) {
    case 1:
      AddMirrored(points, bpsk[model], 0.0);
      break;
    case 2:
    case 3:
      AddMirrored(points, qpsk[model], qpsk[model]);
      break;
    case 4:
      AddPsk(points, psk8[model], psk8[model] * kTan);
      break;
    case 5: {
      const double h = qam16[model];
      for (double a : {h / 2, 3 * h / 2})
        for (double b : {h / 2, 3 * h / 2}) AddMirrored(points, a, b);
      break;
    }
    case 6: {
      const double L = model == 2 ? 40.0 : 32.0;
      AddMirrored(points, L, 0.0);
      AddMirrored(points, L, 2 * L);
      AddMirrored(points, 3 * L, 0.0);
      break;
    }
    case 7:
      AddPsk(points, 32.0 / kTan, 32.0);
      break;
  }
  return points;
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

void FrameSynth::Make(int model, int modulation, double snrDb, unsigned char* out) {
  const std::vector<IdealPoint> points = IdealConstellation(model, modulation);
  double power = 0.0;
  for (const IdealPoint& p : points) power += (p.i - 128) * (p.i - 128) + (p.q - 128) * (p.q - 128);
  power /= static_cast<double>(points.size());
  // The error power is shared by the two axes, except where the estimator measures I alone
  // (BPSK of model 1): there the I axis carries all of it.
  const double axes = (model == 1 && modulation == 1) ? 1.0 : 2.0;
  const double sigma = snrDb < 0 ? 0.0 : std::sqrt(power / std::pow(10.0, snrDb / 10.0) / axes);
  auto toByte = [](double v) {
    const double r = std::round(v);
    return static_cast<unsigned char>(r < 0 ? 0 : r > 255 ? 255 : r);
  };
  for (int k = 0; k < 1024; ++k) {
    const IdealPoint& p = points[Next() % points.size()];
    out[2 * k] = toByte(p.i + sigma * Gaussian());
    out[2 * k + 1] = toByte(p.q + sigma * Gaussian());
  }
  out[2048] = static_cast<unsigned char>(model);
  out[2049] = static_cast<unsigned char>(modulation);
}
