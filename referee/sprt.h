#pragma once

#include <array>
#include <string>

#include "referee/elo.h"

namespace referee {

// Sequential probability ratio test over pairs of games with swapped seats,
// as match runners for chess programs do it (the generalised SPRT of
// fishtest-like runners, with logistic Elo): H0 "Elo <= elo0" against H1
// "Elo >= elo1" for the first program.
struct SprtSettings {
  double elo0 = 0.0;
  double elo1 = 5.0;
  double alpha = 0.05;  // chance of accepting H1 when H0 holds
  double beta = 0.05;   // chance of accepting H0 when H1 holds
};

// How many pairs the first program scored 0, 1/2, 1, 3/2 and 2 points in.
struct Pentanomial {
  std::array<int, 5> counts{};
  int pairs() const { return counts[0] + counts[1] + counts[2] + counts[3] + counts[4]; }
};

// The test stops once the log-likelihood ratio leaves (lower, upper):
// lower = log(beta / (1 - alpha)), upper = log((1 - beta) / alpha).
struct SprtBounds {
  double lower = 0.0;
  double upper = 0.0;
};
SprtBounds sprt_bounds(double alpha, double beta);

// The log-likelihood ratio of H1 against H0 for the pair results: the
// multinomial likelihood maximised under each hypothesis' mean score
// (the score of a logistic Elo difference d is 1 / (1 + 10^(-d/400))).
// Empty cells count as 0.001 pairs, as fishtest does, so that the maximum
// exists for every table.
double sprt_llr(const Pentanomial& results, double elo0, double elo1);

// The Elo difference of the pairs' mean score, with a 95% interval from
// the normal approximation of the per-pair score; NaN without pairs.
EloEstimate pentanomial_elo(const Pentanomial& results);

enum class SprtVerdict { kRunning, kH0, kH1 };

// The state of a test: the pairs so far, their LLR and what it decided.
struct SprtState {
  Pentanomial results;
  double llr = 0.0;
  SprtVerdict verdict = SprtVerdict::kRunning;
};

// Adds a pair (the first program's points in it, 0 to 2 in halves) and
// decides once the LLR leaves its bounds.
void add_pair(const SprtSettings& settings, double points, SprtState* state);

// "LLR 1.23 [-2.94, 2.94]".
std::string llr_text(const SprtSettings& settings, double llr);

// The closing lines of a series under test, ending with "SPRT: H1 accepted",
// "SPRT: H0 accepted" or "SPRT: inconclusive".
std::string sprt_summary(const SprtSettings& settings, const SprtState& state, const std::string& a);

}  // namespace referee
