#pragma once

namespace referee {

// Elo difference of a series from the first program's side, estimated from
// its score fraction as match runners for chess and similar games do: the
// difference -400 log10(1/s - 1), and a 95% interval from the normal
// approximation of the per-game score's standard error. `diff` is infinite
// at a score of 0 or 1 (the interval is then infinite too) and NaN without games.
struct EloEstimate {
  double diff = 0.0;
  double margin = 0.0;  // half width of the 95% interval
};

EloEstimate estimate_elo(int wins, int draws, int losses);

// The difference that belongs to a score fraction in [0, 1].
double elo_from_score(double score);

}  // namespace referee
