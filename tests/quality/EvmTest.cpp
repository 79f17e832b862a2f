#include "quality/Evm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Estimator = double (*)(std::uint32_t, std::int32_t, const double*, const double*);
const Estimator kFamilies[3] = {EstimateEvm0, EstimateEvm1, EstimateEvm2};

double Repeated(int family, std::uint32_t type, double i, double q, int count = 1024) {
  std::vector<double> iv(count, i), qv(count, q);
  return kFamilies[family](type, count, iv.data(), qv.data());
}

struct Example {
  int family;
  std::uint32_t type;
  double i, q;
  double expectedDb;
};

// Examples worked by hand from the constellations and reference powers.
TEST(Evm, WorkedExamples) {
  const Example examples[] = {
      {0, 1, 190, 190, 30.1030},  // error 8 of 8192
      {0, 2, 190, 190, 30.1030},  // OQPSK uses the QPSK rule
      {0, 0, 128, 128, 0.0},     {0, 1, 128, 128, 0.0},     {1, 0, 190, 0, 17.1466},
      {1, 0, 190, 255, 17.1466},  // family 1 BPSK ignores Q
      {0, 0, 190, 128, 30.1030}, {0, 5, 200, 170, 3.9037},  {0, 5, 200, 168, 3.7161},
      {2, 5, 220, 181, 3.6742},  {0, 4, 192, 128, 6.9897},  {1, 4, 213, 100, 38.9432},
      {2, 4, 160, 35, 39.8272},  {0, 3, 192, 154, 42.6660}, {1, 3, 216, 164, 46.4985},
      {0, 6, 205, 160, 50.3186},
  };
  for (const Example& e : examples) {
    EXPECT_NEAR(Repeated(e.family, e.type, e.i, e.q), e.expectedDb, 5e-5)
        << "family " << e.family << " type " << e.type << " (" << e.i << ", " << e.q << ")";
    if (e.type != 3 && e.type != 6) {
      // Without t every term is a whole number, so one sample gives the same figure as 1024.
      EXPECT_EQ(Repeated(e.family, e.type, e.i, e.q, 1), Repeated(e.family, e.type, e.i, e.q));
    }
  }
}

TEST(Evm, AnglesUseTheTruncatedConstantNotPiOverEight) {
  EXPECT_NEAR(PhaseShiftTangent(), 0.4142131738, 1e-10);
  EXPECT_LT(PhaseShiftTangent(), std::tan(M_PI / 8));
  // A sample exactly at (64, 64 t) in folded coordinates still lies off the pi/8 point: the
  // error against the truncated constant is what the figure shows.
  const double errorOf26 = std::pow(26.0 - 64.0 * PhaseShiftTangent(), 2);
  EXPECT_NEAR(errorOf26, 0.259736, 1e-6);
}

TEST(Evm, ASampleOnItsIdealPointGivesInfinity) {
  EXPECT_EQ(Repeated(0, 1, 192, 64), std::numeric_limits<double>::infinity());
  EXPECT_EQ(Repeated(2, 0, 196, 128), std::numeric_limits<double>::infinity());
  EXPECT_EQ(Repeated(0, 5, 224, 128), std::numeric_limits<double>::infinity());
}

TEST(Evm, TypesAFamilyLacksGiveMinusOneWithoutReadingSamples) {
  const struct {
    int family;
    std::uint32_t type;
  } cases[] = {{1, 5}, {1, 6}, {2, 6}, {0, 7}, {0, 0xFFFFFFFFu}, {1, 0x80000000u}};
  for (const auto& c : cases) {
    EXPECT_EQ(kFamilies[c.family](c.type, 1024, nullptr, nullptr), -1.0)
        << c.family << " " << c.type;
  }
}

TEST(Evm, EverySampleIsComparedWithItsNearestPoint) {
  // Family 0 QPSK: one sample on a point, one 2 off in each axis -> S = 8 over 2 samples.
  const double iv[] = {192, 62};
  const double qv[] = {192, 194};
  EXPECT_NEAR(EstimateEvm0(1, 2, iv, qv), -10 * std::log10(4.0 / 8192.0), 1e-12);
  // 16QAM folds above h: a_I = 85 folds to 21 (h 64), 11 from the level 32.
  const double i16[] = {213};
  const double q16[] = {160};
  EXPECT_NEAR(EstimateEvm0(4, 1, i16, q16), -10 * std::log10((121.0 + 0.0) / 10240.0), 1e-12);
}

}  // namespace

namespace {

// The ideal constellations in the full plane, written out point by point, independently of
// the folded rules of the estimators.
struct Point {
  double i, q;
};

void Mirrored(std::vector<Point>& points, double dI, double dQ) {
  for (double si : {-1.0, 1.0}) {
    for (double sq : {-1.0, 1.0}) points.push_back({128 + si * dI, 128 + sq * dQ});
  }
}

struct Constellation {
  int family;
  std::uint32_t type;
  std::vector<Point> points;
  double power;  // the mean squared distance of the points from the centre
  bool iOnly;    // family 1 BPSK measures the I axis alone
};

std::vector<Constellation> AllConstellations() {
  const double t = PhaseShiftTangent();
  const double bpsk[3] = {64, 72, 68}, qpsk[3] = {64, 64, 68}, psk8[3] = {64, 88, 88};
  const double qam16[3] = {64, 56, 62}, qam8[3] = {32, 0, 40};
  std::vector<Constellation> all;
  for (int f = 0; f < 3; ++f) {
    std::vector<Point> p;
    Mirrored(p, bpsk[f], 0);
    all.push_back({f, 0, p, 0, f == 1});
    p.clear();
    Mirrored(p, qpsk[f], qpsk[f]);
    all.push_back({f, 1, p, 0, false});
    all.push_back({f, 2, p, 0, false});
    p.clear();
    Mirrored(p, psk8[f], psk8[f] * t);
    Mirrored(p, psk8[f] * t, psk8[f]);
    all.push_back({f, 3, p, 0, false});
    p.clear();
    for (double a : {qam16[f] / 2, 3 * qam16[f] / 2}) {
      for (double b : {qam16[f] / 2, 3 * qam16[f] / 2}) Mirrored(p, a, b);
    }
    all.push_back({f, 4, p, 0, false});
    if (qam8[f] > 0) {
      const double L = qam8[f];
      p.clear();
      Mirrored(p, L, 0);
      Mirrored(p, L, 2 * L);
      Mirrored(p, 3 * L, 0);
      all.push_back({f, 5, p, 0, false});
    }
  }
  std::vector<Point> big;
  Mirrored(big, 32 / t, 32);
  Mirrored(big, 32, 32 / t);
  all.push_back({0, 6, big, 0, false});
  for (Constellation& c : all) {
    double sum = 0;
    for (const Point& p : c.points) sum += (p.i - 128) * (p.i - 128) + (p.q - 128) * (p.q - 128);
    c.power = c.iOnly ? c.points[0].i - 128 : sum / static_cast<double>(c.points.size());
    if (c.iOnly) c.power *= c.power;
  }
  return all;
}

double NearestError(const Constellation& c, double i, double q) {
  double best = 1e300;
  for (const Point& p : c.points) {
    const double e = (i - p.i) * (i - p.i) + (c.iOnly ? 0.0 : (q - p.q) * (q - p.q));
    if (e < best) best = e;
  }
  return best;
}

// Every sample value on a coarse grid over the whole byte range, one at a time and as one
// frame: each estimator must measure the distance to the nearest ideal point, whichever
// quadrant, octant or ring the sample lies in.
TEST(Evm, EveryRuleMeasuresTheNearestIdealPoint) {
  for (const Constellation& c : AllConstellations()) {
    std::vector<double> iv, qv;
    double total = 0;
    for (int i = 0; i <= 255; i += 3) {
      for (int q = 0; q <= 255; q += 5) {
        iv.push_back(i);
        qv.push_back(q);
        const double error = NearestError(c, i, q);
        total += error;
        const double one = kFamilies[c.family](c.type, 1, &iv.back(), &qv.back());
        if (error == 0) {
          EXPECT_EQ(one, std::numeric_limits<double>::infinity());
        } else {
          EXPECT_NEAR(one, -10 * std::log10(error / c.power), 1e-9)
              << "family " << c.family << " type " << c.type << " (" << i << ", " << q << ")";
        }
      }
    }
    const auto count = static_cast<std::int32_t>(iv.size());
    EXPECT_NEAR(kFamilies[c.family](c.type, count, iv.data(), qv.data()),
                -10 * std::log10(total / count / c.power), 1e-9)
        << "family " << c.family << " type " << c.type;
  }
}

}  // namespace
