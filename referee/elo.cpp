/*
 * Turns counts of wins, draws and losses into an Elo difference and a margin, by passing the mean
 * score and both ends of its interval through the same conversion.
 */
#include "referee/elo.h"

#include <cmath>
#include <limits>

namespace referee {

namespace {
// Two-sided 95% quantile of the standard normal distribution.
constexpr double kZ95 = 1.959963984540054;
}  // namespace

double elo_from_score(double score) {
  if (score <= 0.0) return -std::numeric_limits<double>::infinity();
  if (score >= 1.0) return std::numeric_limits<double>::infinity();
  // A score of 0.75 gives about +191, and 0.5 gives 0.
  return -400.0 * std::log10(1.0 / score - 1.0);
}

EloEstimate estimate_elo(int wins, int draws, int losses) {
  double n = static_cast<double>(wins) + draws + losses;
  if (n <= 0.0) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
  double w = wins / n, d = draws / n, l = losses / n;
  double mu = w + 0.5 * d;
  double variance = w * (1.0 - mu) * (1.0 - mu) + d * (0.5 - mu) * (0.5 - mu) + l * mu * mu;
  double stderr_mu = std::sqrt(variance / n);
  EloEstimate e;
  e.diff = elo_from_score(mu);
  if (std::isinf(e.diff)) {
    e.margin = std::numeric_limits<double>::infinity();
  } else {
    // An end of the interval may pass 0 or 1 and make the margin infinite while diff is finite: 9
    // wins and 1 loss reach about 1.09.
    e.margin = (elo_from_score(mu + kZ95 * stderr_mu) - elo_from_score(mu - kZ95 * stderr_mu)) / 2.0;
  }
  return e;
}

}  // namespace referee
