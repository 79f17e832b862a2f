#pragma once
// The reference constellations of the three estimator families and the rule that picks the
// ideal point of one sample. The estimators and the frame analysis both work from these, so
// a sample is always judged against the same point.
//
// A rule works on folded coordinates, the distances a_I = |I - 128| and a_Q = |Q - 128| from
// the centre; the phase-shift rule also folds the two halves of a quadrant onto one (big and
// small). Each rule names the two coordinates it compares and the two levels of the chosen
// ideal point; the error of a sample is (u - uLevel)^2 + (v - vLevel)^2, added in that order.
#include <cstdint>
#include <vector>

enum class EvmRule : std::uint8_t {
  kLevels,  // the one point (first, second) in (a_I, a_Q)
  kIOnly,   // the I level first alone; the estimator reads no Q value
  kPsk,     // first is the level of the larger folded coordinate, second that of the smaller
  kQam16,   // first is the fold h: levels h/2 and 3h/2 on each axis
  kQam8,    // first is L: the points (L, 0), (L, 2L) and (3L, 0)
};

// One family's constellation for one type index.
struct EvmReference {
  EvmRule rule;
  double first, second;
  double power;  // the reference power P, computed as the estimators always have
};

// The reference of a family (0..2) and type index (modulation - 1); nullptr when the family
// has none for the type.
const EvmReference* FindEvmReference(int family, std::uint32_t type);

// The estimator family of a model index: 2 and 1 are their own, anything else is family 0.
inline int EvmFamilyOfModel(int model) { return model == 2 ? 2 : model == 1 ? 1 : 0; }

// The choice of one rule for one sample, in folded coordinates. u and v are a_I and a_Q, but
// big and small for the phase-shift rule (swapped when a_Q is the larger) and, for 16QAM, each
// coordinate less the fold it had taken off (uFold, vFold, else 0).
struct FoldedChoice {
  double u, v;
  double uLevel, vLevel;
  double uFold = 0.0, vFold = 0.0;
  bool swapped = false;
};

namespace evmrule {

inline FoldedChoice Levels(const EvmReference& r, double aI, double aQ) {
  return {aI, aQ, r.first, r.second};
}

// The estimator measures I alone; the Q level 0 places the point on the I axis.
inline FoldedChoice IOnly(const EvmReference& r, double aI, double aQ) {
  return {aI, aQ, r.first, 0.0};
}

inline FoldedChoice Psk(const EvmReference& r, double aI, double aQ) {
  const bool swapped = !(aQ <= aI);
  FoldedChoice c{swapped ? aQ : aI, swapped ? aI : aQ, r.first, r.second};
  c.swapped = swapped;
  return c;
}

// A coordinate exactly at h is not reduced: both levels lie as far from it.
inline FoldedChoice Qam16(const EvmReference& r, double aI, double aQ) {
  const double h = r.first;
  const double half = h / 2.0;
  FoldedChoice c{aI > h ? aI - h : aI, aQ > h ? aQ - h : aQ, half, half};
  c.uFold = aI > h ? h : 0.0;
  c.vFold = aQ > h ? h : 0.0;
  return c;
}

inline FoldedChoice Qam8(const EvmReference& r, double aI, double aQ) {
  const double L = r.first;
  double levelI;
  double levelQ;
  if (aI > 2.0 * L && aQ > L) {
    if (aQ > aI - L) {
      levelI = L;
      levelQ = 2.0 * L;
    } else {
      levelI = 3.0 * L;
      levelQ = 0.0;
    }
  } else {
    levelI = aI <= 2.0 * L ? L : 3.0 * L;
    levelQ = aQ > L ? 2.0 * L : 0.0;
  }
  return {aI, aQ, levelI, levelQ};
}

}  // namespace evmrule

inline FoldedChoice ChooseIdeal(const EvmReference& r, double aI, double aQ) {
  switch (r.rule) {
    case EvmRule::kLevels:
      return evmrule::Levels(r, aI, aQ);
    case EvmRule::kIOnly:
      return evmrule::IOnly(r, aI, aQ);
    case EvmRule::kPsk:
      return evmrule::Psk(r, aI, aQ);
    case EvmRule::kQam16:
      return evmrule::Qam16(r, aI, aQ);
    case EvmRule::kQam8:
      break;
  }
  return evmrule::Qam8(r, aI, aQ);
}

// A point of the plane in sample units (the centre at 128, 128).
struct IdealPoint {
  double i, q;
};

// Every ideal point of the reference, in the full plane: each folded point mirrored into the
// quadrants (I side first, minus before plus; a level of 0 once), the phase-shift points also
// across the diagonal.
std::vector<IdealPoint> IdealPoints(const EvmReference& r);

// The tangent of the angle constant of the phase-shift rules (the constant is 0.39269875,
// a little below pi/8).
double PhaseShiftTangent();
