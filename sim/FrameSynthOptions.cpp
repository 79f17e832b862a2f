/*
 * Turns one option and its text into a field of Impairments: a table gives each single-valued
 * option its range and field, and the offset pair is parsed on its own.
 */
#include "sim/FrameSynthOptions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A whole decimal or floating number from low to high, and nothing after it but `stop`.
const char* ParseReal(const char* text, double low, double high, char stop, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Both bounds are allowed. NaN would pass the two comparisons, so isfinite has to reject it.
  if (end == text || *end != stop || !std::isfinite(v) || v < low || v > high) return nullptr;
  *out = v;
  return end;
}

bool ParseOffset(const char* text, Impairments* m) {
  // For "5,-3" the first call stores 5 and returns the comma's position, and the second reads -3
  // from just after it.
  const char* comma = ParseReal(text, -255.0, 255.0, ',', &m->iOffset);
  return comma && ParseReal(comma + 1, -255.0, 255.0, '\0', &m->qOffset);
}

}  // namespace

bool ParseImpairmentOption(const char* name, const char* value, Impairments* m, bool* known) {
  struct Entry {
    const char* name;
    double low, high;
    double Impairments::*field;
  };
  static const Entry entries[] = {
      {"--gain-imbalance-db", -40.0, 40.0, &Impairments::gainImbalanceDb},
      {"--skew-deg", -45.0, 45.0, &Impairments::skewDeg},
      {"--phase-noise-deg", 0.0, 180.0, &Impairments::phaseNoiseDeg},
      {"--scale", 0.0, 100.0, &Impairments::scale},
  };
  *known = true;
  if (std::strcmp(name, "--iq-offset") == 0) return ParseOffset(value, m);
  for (const Entry& e : entries) {
    if (std::strcmp(name, e.name) == 0) {
      return ParseReal(value, e.low, e.high, '\0', &(m->*e.field)) != nullptr;
    }
  }
  *known = false;
  // True, since an option unknown here is not a bad value; the caller must look at *known.
  return true;
}
