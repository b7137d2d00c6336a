/*
 * Runs a sequential probability ratio test on pairs of games. add_pair files a pair's points in
 * one of five cells, recomputes the log-likelihood ratio from all counts and compares it with the
 * bounds; after a verdict, further pairs change nothing. The ratio weighs the likeliest
 * distributions that have the mean scores of the two Elo hypotheses. pentanomial_elo only feeds
 * the summary and has no part in the verdict.
 */
#include "referee/sprt.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "referee/report_text.h"

namespace referee {

namespace {

// Two-sided 95% quantile of the standard normal distribution.
constexpr double kZ95 = 1.959963984540054;
// The score of each cell: the first program's mean score per game of the pair.
constexpr std::array<double, 5> kPairScore = {0.0, 0.25, 0.5, 0.75, 1.0};
// Stands in for an empty cell.
constexpr double kEmptyCell = 1e-3;

// Elo 0 gives 0.5 and 400 gives about 0.909. The result must stay strictly between 0 and 1, as
// likeliest_with_mean divides by its distance from both.
double logistic_score(double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); }

// The distribution of largest likelihood for the observed frequencies `p`
// among those with mean score `s`: q_i = p_i / (1 + x (a_i - s)), where x
// is the root of sum p_i (a_i - s) / (1 + x (a_i - s)) = 0. That sum falls
// as x grows, over the x that keep every denominator positive.
std::array<double, 5> likeliest_with_mean(const std::array<double, 5>& p, double s) {
  // The lowest and highest cells limit x: for s = 0.5 every denominator is positive just when x
  // lies between -2 and 2.
  double low = -1.0 / (kPairScore[4] - s), high = -1.0 / (kPairScore[0] - s);
  auto slope = [&](double x) {
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) sum += p[i] * (kPairScore[i] - s) / (1.0 + x * (kPairScore[i] - s));
    return sum;
  };
  // Bisection: a positive sum at mid puts the root to its right, so low moves up. The count of 200
  // ends the loop even if rounding keeps the gap above the tolerance.
  for (int iteration = 0; iteration < 200 && high - low > 1e-15 * (1.0 + std::fabs(low)); ++iteration) {
    double mid = 0.5 * (low + high);
    (slope(mid) > 0.0 ? low : high) = mid;
  }
  double x = 0.5 * (low + high);
  std::array<double, 5> q;
  // No rescaling is needed, since at the root these values already sum to 1.
  for (int i = 0; i < 5; ++i) q[i] = p[i] / (1.0 + x * (kPairScore[i] - s));
  return q;
}

}  // namespace

// Both rates must lie strictly between 0 and 1; 0.05 for each gives about -2.94 and 2.94.
SprtBounds sprt_bounds(double alpha, double beta) {
  return {std::log(beta / (1.0 - alpha)), std::log((1.0 - beta) / alpha)};
}

double sprt_llr(const Pentanomial& results, double elo0, double elo1) {
  std::array<double, 5> n;
  double total = 0.0;
  for (int i = 0; i < 5; ++i) {
    // A zero frequency would make both fitted values zero and their ratio NaN.
    n[i] = results.counts[i] > 0 ? results.counts[i] : kEmptyCell;
    total += n[i];
  }
  std::array<double, 5> p;
  for (int i = 0; i < 5; ++i) p[i] = n[i] / total;
  std::array<double, 5> q0 = likeliest_with_mean(p, logistic_score(elo0));
  std::array<double, 5> q1 = likeliest_with_mean(p, logistic_score(elo1));
  double llr = 0.0;
  // Positive terms favour elo1, negative ones elo0.
  for (int i = 0; i < 5; ++i) llr += n[i] * std::log(q1[i] / q0[i]);
  return llr;
}

EloEstimate pentanomial_elo(const Pentanomial& results) {
  double pairs = results.pairs();
  if (pairs <= 0.0) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
  double mean = 0.0;
  for (int i = 0; i < 5; ++i) mean += results.counts[i] / pairs * kPairScore[i];
  double variance = 0.0;
  for (int i = 0; i < 5; ++i) {
    variance += results.counts[i] / pairs * (kPairScore[i] - mean) * (kPairScore[i] - mean);
  }
  double stderr_mean = std::sqrt(variance / pairs);
  EloEstimate e;
  e.diff = elo_from_score(mean);
  // Half the width of the interval, as the Elo curve is not symmetric around the mean. An infinite
  // diff is set apart because subtracting equal infinities would give NaN.
  e.margin =
      std::isinf(e.diff)
          ? std::numeric_limits<double>::infinity()
          : (elo_from_score(mean + kZ95 * stderr_mean) - elo_from_score(mean - kZ95 * stderr_mean)) / 2.0;
  return e;
}

void add_pair(const SprtSettings& settings, double points, SprtState* state) {
  if (state->verdict != SprtVerdict::kRunning) return;
  // Points come in halves from 0 to 2, so 1.5 lands in cell 3.
  int cell = static_cast<int>(std::lround(points * 2.0));
  if (cell < 0 || cell > 4) return;
  ++state->results.counts[cell];
  state->llr = sprt_llr(state->results, settings.elo0, settings.elo1);
  SprtBounds bounds = sprt_bounds(settings.alpha, settings.beta);
  if (state->llr >= bounds.upper) state->verdict = SprtVerdict::kH1;
  if (state->llr <= bounds.lower) state->verdict = SprtVerdict::kH0;
}

std::string llr_text(const SprtSettings& settings, double llr) {
  SprtBounds bounds = sprt_bounds(settings.alpha, settings.beta);
  char text[96];
  std::snprintf(text, sizeof text, "LLR %.2f [%.2f, %.2f]", llr, bounds.lower, bounds.upper);
  return text;
}

std::string sprt_summary(const SprtSettings& settings, const SprtState& state, const std::string& a) {
  std::ostringstream out;
  const std::array<int, 5>& c = state.results.counts;
  out << "  pairs: " << state.results.pairs() << "; " << a << " scoring 0, 1/2, 1, 3/2, 2 points: " << c[0]
      << ' ' << c[1] << ' ' << c[2] << ' ' << c[3] << ' ' << c[4] << '\n';
  EloEstimate elo = pentanomial_elo(state.results);
  if (state.results.pairs() > 0) {
    out << "  Elo difference from the pairs: " << elo_text(elo.diff, true) << " +/- "
        << elo_text(elo.margin, false) << " (95% interval)\n";
  }
  char hypotheses[160];
  std::snprintf(hypotheses, sizeof hypotheses,
                "H0 Elo <= %g against H1 Elo >= %g (logistic Elo), alpha %g, beta %g", settings.elo0,
                settings.elo1, settings.alpha, settings.beta);
  out << "  " << llr_text(settings, state.llr) << ": " << hypotheses << '\n';
  // A test still running when the summary is written counts as inconclusive.
  out << "SPRT: "
      << (state.verdict == SprtVerdict::kH1   ? "H1 accepted"
          : state.verdict == SprtVerdict::kH0 ? "H0 accepted"
                                              : "inconclusive")
      << '\n';
  return out.str();
}

}  // namespace referee
