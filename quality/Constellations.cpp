/*
 * Holds the reference constellations as fixed tables, one per estimator family, and expands an
 * entry into points of the full plane. FindEvmReference selects an entry by family and type index,
 * and IdealPoints turns its folded levels into mirrored points around (128, 128). The tables are
 * built once, on first use, and never change, so the returned pointers stay valid.
 */
#include "quality/Constellations.h"

#include <cmath>

namespace {

struct Tables {
  double tangent;
  EvmReference family0[7], family1[5], family2[6];
};

// The powers are formed as the families always formed them: p * p times (t * t + 1) for the
// phase-shift types, plain constants for the others.
const Tables& AllTables() {
  static const Tables tables = [] {
    const double t = std::tan(0.39269875);
    const double psk = t * t + 1.0;
    // Here the smaller level is fixed at 32 and the larger one derived, about 77.3, where the
    // other phase-shift entries start from the larger.
    const double big = 32.0 / t;
    using R = EvmRule;
    return Tables{t,
                  {{R::kLevels, 64.0, 0.0, 4096.0},
                   {R::kLevels, 64.0, 64.0, 8192.0},
                   {R::kLevels, 64.0, 64.0, 8192.0},
                   {R::kPsk, 64.0, 64.0 * t, 4096.0 * psk},
                   {R::kQam16, 64.0, 0.0, 10240.0},
                   {R::kQam8, 32.0, 0.0, 5120.0},
                   {R::kPsk, big, 32.0, big * big * psk}},
                  {{R::kIOnly, 72.0, 0.0, 5184.0},
                   {R::kLevels, 64.0, 64.0, 8192.0},
                   {R::kLevels, 64.0, 64.0, 8192.0},
                   {R::kPsk, 88.0, 88.0 * t, 7744.0 * psk},
                   {R::kQam16, 56.0, 0.0, 7840.0}},
                  {{R::kLevels, 68.0, 0.0, 4624.0},
                   {R::kLevels, 68.0, 68.0, 9248.0},
                   {R::kLevels, 68.0, 68.0, 9248.0},
                   {R::kPsk, 88.0, 88.0 * t, 7744.0 * psk},
                   {R::kQam16, 62.0, 0.0, 9610.0},
                   {R::kQam8, 40.0, 0.0, 8000.0}}};
  }();
  return tables;
}

void AddMirrored(std::vector<IdealPoint>& points, double dI, double dQ) {
  for (double si : {-1.0, 1.0}) {
    for (double sq : {-1.0, 1.0}) {
      // A level of 0 has no mirror image, so its minus side is skipped to avoid duplicates: (64,
      // 0) gives only (64, 128) and (192, 128).
      if (dI == 0.0 && si < 0) continue;
      if (dQ == 0.0 && sq < 0) continue;
      points.push_back({128.0 + si * dI, 128.0 + sq * dQ});
    }
  }
}

}  // namespace

double PhaseShiftTangent() { return AllTables().tangent; }

const EvmReference* FindEvmReference(int family, std::uint32_t type) {
  const Tables& t = AllTables();
  switch (family) {
    case 0:
      // type is unsigned, so an index that wrapped below zero is also out of range and gives
      // nullptr.
      return type < std::size(t.family0) ? &t.family0[type] : nullptr;
    case 1:
      return type < std::size(t.family1) ? &t.family1[type] : nullptr;
    case 2:
      return type < std::size(t.family2) ? &t.family2[type] : nullptr;
    default:
      return nullptr;
  }
}

std::vector<IdealPoint> IdealPoints(const EvmReference& r) {
  std::vector<IdealPoint> points;
  switch (r.rule) {
    case EvmRule::kLevels:
    case EvmRule::kIOnly:
      AddMirrored(points, r.first, r.rule == EvmRule::kIOnly ? 0.0 : r.second);
      break;
    case EvmRule::kPsk:
      AddMirrored(points, r.first, r.second);
      // Swapping the levels adds the points across the diagonal, making eight in all.
      AddMirrored(points, r.second, r.first);
      break;
    case EvmRule::kQam16: {
      const double h = r.first;
      // With h = 64 the levels are 32 and 96, and the four pairs mirror into 16 points.
      for (double a : {h / 2, 3 * h / 2}) {
        for (double b : {h / 2, 3 * h / 2}) AddMirrored(points, a, b);
      }
      break;
    }
    case EvmRule::kQam8: {
      const double L = r.first;
      AddMirrored(points, L, 0.0);
      AddMirrored(points, L, 2 * L);
      AddMirrored(points, 3 * L, 0.0);
      break;
    }
  }
  return points;
}
