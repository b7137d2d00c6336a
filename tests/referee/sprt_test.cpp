#include "referee/sprt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using referee::Pentanomial;

// The log-likelihood ratio computed here another way: the largest
// log-likelihood with mean score s is sum n log p - max over x of
// sum n log(1 + x (a - s)), a concave function of x that a golden-section
// search maximises without the root finding of the code under test.
double dual_max(const std::array<double, 5>& n, double s) {
  const double a[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
  auto g = [&](double x) {
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) sum += n[i] * std::log(1.0 + x * (a[i] - s));
    return sum;
  };
  double low = -1.0 / (1.0 - s) + 1e-12, high = 1.0 / s - 1e-12;
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int i = 0; i < 300; ++i) {
    double m1 = high - ratio * (high - low), m2 = low + ratio * (high - low);
    (g(m1) < g(m2) ? low : high) = (g(m1) < g(m2) ? m1 : m2);
  }
  return g(0.5 * (low + high));
}

double independent_llr(const std::array<int, 5>& counts, double elo0, double elo1) {
  std::array<double, 5> n;
  for (int i = 0; i < 5; ++i) n[i] = counts[i] > 0 ? counts[i] : 1e-3;  // fishtest's empty cells
  auto score = [](double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); };
  return dual_max(n, score(elo0)) - dual_max(n, score(elo1));
}

struct LlrCase {
  std::array<int, 5> counts;
  double elo0, elo1;
  double constrained_optimum;  // the same ratio from a general constrained optimiser (SLSQP), offline
};

TEST(Sprt, LogLikelihoodRatioOfWorkedCases) {
  const LlrCase cases[] = {
      {{3, 10, 40, 20, 7}, 0, 10, 1.021594},    {{100, 300, 500, 250, 80}, 0, 5, -2.989533},
      {{5, 20, 30, 25, 20}, -10, 10, 2.874980}, {{0, 4, 10, 6, 0}, 0, 20, 0.196575},
      {{12, 0, 0, 0, 3}, 0, 50, -1.450279},
  };
  for (const LlrCase& c : cases) {
    Pentanomial p{c.counts};
    double llr = referee::sprt_llr(p, c.elo0, c.elo1);
    EXPECT_NEAR(llr, independent_llr(c.counts, c.elo0, c.elo1), 1e-7) << c.counts[0] << " " << c.counts[4];
    EXPECT_NEAR(llr, c.constrained_optimum, 1e-4) << c.counts[0] << " " << c.counts[4];
  }
}

TEST(Sprt, BoundsAndSymmetry) {
  referee::SprtBounds b = referee::sprt_bounds(0.05, 0.05);
  EXPECT_NEAR(b.lower, -2.944439, 1e-6);
  EXPECT_NEAR(b.upper, 2.944439, 1e-6);
  b = referee::sprt_bounds(0.05, 0.1);
  EXPECT_NEAR(b.lower, std::log(0.1 / 0.95), 1e-12);
  EXPECT_NEAR(b.upper, std::log(0.9 / 0.05), 1e-12);
  // Mirrored results: the edge of H1 (+10) over H0 (0) is that of -10 over 0
  // for the other side, so testing (-10, 0) gives the ratio with its sign turned.
  Pentanomial p{{2, 7, 19, 11, 4}}, mirrored{{4, 11, 19, 7, 2}};
  EXPECT_NEAR(referee::sprt_llr(p, 0, 10), -referee::sprt_llr(mirrored, -10, 0), 1e-9);
}

TEST(Sprt, PairEloIsTheMeanScoresWithItsInterval) {
  referee::EloEstimate even = referee::pentanomial_elo(Pentanomial{{1, 4, 10, 4, 1}});
  EXPECT_NEAR(even.diff, 0.0, 1e-12);
  // Mean 0.5, per-pair variance 0.05 over 20 pairs: the score interval is
  // 0.5 +/- 1.96 sqrt(0.0375 / 20), turned into Elo.
  double half = 1.959963984540054 * std::sqrt(0.05 / 20);
  EXPECT_NEAR(even.margin, 400.0 * std::log10((0.5 + half) / (0.5 - half)), 1e-9);
  referee::EloEstimate up = referee::pentanomial_elo(Pentanomial{{1, 4, 10, 4, 11}});
  referee::EloEstimate down = referee::pentanomial_elo(Pentanomial{{11, 4, 10, 4, 1}});
  EXPECT_GT(up.diff, 0.0);
  EXPECT_NEAR(up.diff, -down.diff, 1e-9);
  EXPECT_TRUE(std::isnan(referee::pentanomial_elo(Pentanomial{}).diff));
  EXPECT_TRUE(std::isinf(referee::pentanomial_elo(Pentanomial{{0, 0, 0, 0, 3}}).diff));
}

TEST(Sprt, DecidesOnceTheRatioLeavesItsBoundsAndThenStands) {
  referee::SprtSettings settings{0.0, 20.0, 0.05, 0.05};
  referee::SprtState state;
  int pairs = 0;
  while (state.verdict == referee::SprtVerdict::kRunning && pairs < 1000) {
    referee::add_pair(settings, pairs % 3 == 0 ? 1.0 : 1.5, &state);  // a clear edge
    ++pairs;
  }
  ASSERT_EQ(state.verdict, referee::SprtVerdict::kH1);
  EXPECT_GE(state.llr, referee::sprt_bounds(0.05, 0.05).upper);
  EXPECT_EQ(state.results.pairs(), pairs);
  for (int i = 0; i < 50; ++i) referee::add_pair(settings, 0.0, &state);
  EXPECT_EQ(state.verdict, referee::SprtVerdict::kH1);
  EXPECT_EQ(state.results.pairs(), pairs);

  referee::SprtState losing;
  for (int i = 0; i < 1000 && losing.verdict == referee::SprtVerdict::kRunning; ++i) {
    referee::add_pair(settings, i % 2 == 0 ? 1.0 : 0.5, &losing);
  }
  EXPECT_EQ(losing.verdict, referee::SprtVerdict::kH0);
  EXPECT_LE(losing.llr, referee::sprt_bounds(0.05, 0.05).lower);
}

TEST(Sprt, SummaryEndsWithTheVerdict) {
  referee::SprtSettings settings{0.0, 10.0, 0.05, 0.05};
  referee::SprtState state;
  state.results = Pentanomial{{1, 2, 3, 4, 5}};
  state.llr = 0.5;
  std::string s = referee::sprt_summary(settings, state, "mine");
  EXPECT_NE(s.find("pairs: 15; mine scoring 0, 1/2, 1, 3/2, 2 points: 1 2 3 4 5"), std::string::npos) << s;
  EXPECT_NE(s.find("LLR 0.50 [-2.94, 2.94]"), std::string::npos) << s;
  EXPECT_EQ(s.substr(s.size() - 19), "SPRT: inconclusive\n") << s;
  state.verdict = referee::SprtVerdict::kH0;
  s = referee::sprt_summary(settings, state, "mine");
  EXPECT_EQ(s.substr(s.size() - 18), "SPRT: H0 accepted\n") << s;
}

}  // namespace
