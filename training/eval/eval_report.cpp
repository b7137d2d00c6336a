/*
 * Condenses the score of every throw into the figures of a per-shot test and prints them. Scores
 * are first averaged over the draws of each position, and all errors are then computed across
 * positions, so the position, not the throw, is the unit of the sample. Comparisons subtract two
 * choosers position by position before averaging. The printing functions only format rows that
 * summarize and paired have built, and take choosers by their index in the test result.
 */
#include "training/eval/eval_report.h"

#include <cmath>
#include <limits>

namespace eval {

namespace {

struct MeanAndError {
  double mean;
  double se;
};

// Sample standard error; undefined (NaN) for fewer than two values.
MeanAndError mean_and_error(const std::vector<double>& values) {
  const double n = static_cast<double>(values.size());
  double sum = 0.0;
  for (double v : values) sum += v;
  const double mean = values.empty() ? std::numeric_limits<double>::quiet_NaN() : sum / n;
  if (values.size() < 2) return {mean, std::numeric_limits<double>::quiet_NaN()};
  double squares = 0.0;
  for (double v : values) squares += (v - mean) * (v - mean);
  // The sample variance divided by n, under a root: for 1 and 3 the mean is 2, the squares sum to
  // 2, and the error is sqrt(2 / 1 / 2) = 1.
  return {mean, std::sqrt(squares / (n - 1.0) / n)};
}

// Each score is converted to its worth before averaging, because worth_of is not linear. With the
// last stone worth 1, scores 2 and -1 become 1 and -1 and average 0, while converting their mean
// of 0.5 would give -0.5. `draws` must be above zero.
std::vector<double> position_means(const TestResult& result, size_t chooser, const Worth& worth) {
  std::vector<double> means(result.positions, 0.0);
  const std::vector<int>& scores = result.outcomes[chooser].scores;
  for (int p = 0; p < result.positions; ++p) {
    double sum = 0.0;
    for (int d = 0; d < result.draws; ++d)
      sum += worth_of(scores[static_cast<size_t>(p) * result.draws + d], worth);
    means[p] = sum / result.draws;
  }
  return means;
}

// "%.3f", with "nan" spelt the same on every platform.
std::string fixed(double v) {
  if (std::isnan(v)) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

// Both vectors must list the same positions in the same order. Pairing removes what the positions
// have in common: 1 and 3 against 0 and 2 differ by 1 each time, so the error is 0 although each
// side alone has an error of 1.
MeanAndError difference(const std::vector<double>& own, const std::vector<double>& base) {
  std::vector<double> diffs(own.size());
  for (size_t p = 0; p < own.size(); ++p) diffs[p] = own[p] - base[p];
  return mean_and_error(diffs);
}

}  // namespace

// Shots count from 0 to 15, so the side throwing odd shots also throws the last one. At a hammer
// of 0.4, a score of 2 with the last stone is worth 1.6, and -1 without it is worth -0.6. A score
// of 0 is unchanged, as is every score when hammer is 0.
double worth_of(int score, const Worth& worth) {
  const bool has_last_stone = worth.shot_num % 2 == 1;
  if (has_last_stone && score > 0) return score - worth.hammer;
  if (!has_last_stone && score < 0) return score + worth.hammer;
  return score;
}

PairedSummary paired(const TestResult& result, size_t first, size_t second, const Worth& worth) {
  const MeanAndError d =
      difference(position_means(result, first, worth), position_means(result, second, worth));
  return {result.names[first], result.names[second], d.mean, d.se};
}

std::vector<ChooserSummary> summarize(const TestResult& result, size_t reference, const Worth& worth) {
  const std::vector<double> base = position_means(result, reference, worth);
  std::vector<ChooserSummary> rows;
  for (size_t c = 0; c < result.outcomes.size(); ++c) {
    ChooserSummary row;
    row.name = result.names[c];
    const std::vector<double> own = position_means(result, c, worth);
    const MeanAndError m = mean_and_error(own);
    row.mean = m.mean;
    row.se = m.se;
    // The reference's own row is compared with itself, so its difference is 0.
    const MeanAndError d = difference(own, base);
    row.diff = d.mean;
    row.diff_se = d.se;
    double predicted = 0.0, realised = 0.0, spin1 = 0.0;
    for (size_t p = 0; p < own.size(); ++p) {
      const Choice& choice = result.outcomes[c].choices[p];
      spin1 += choice.shot.spin != 0;
      // Unrated choices count towards spin1 but not below, so that predicted and realised cover
      // the same positions.
      if (!choice.rated) continue;
      ++row.rated;
      predicted += choice.predicted;
      realised += own[p];
    }
    // NaN marks a chooser that rated nothing; print_table goes by `rated` and shows "-" instead.
    row.predicted = row.rated ? predicted / row.rated : std::numeric_limits<double>::quiet_NaN();
    row.realised = row.rated ? realised / row.rated : std::numeric_limits<double>::quiet_NaN();
    row.spin1 = own.empty() ? 0.0 : spin1 / own.size();
    rows.push_back(row);
  }
  return rows;
}

void print_table(std::FILE* out, const std::string& heading, const std::vector<ChooserSummary>& rows,
                 const std::vector<PairedSummary>& pairs) {
  std::fprintf(out, "%s\n", heading.c_str());
  std::fprintf(out, "%-22s %8s %7s %9s %7s %9s %9s %7s %6s\n", "chooser", "mean", "se", "vs heur", "se",
               "predicted", "realised", "gap", "spin1");
  for (const ChooserSummary& r : rows) {
    std::string predicted = "-", realised = "-", gap = "-";
    if (r.rated > 0) {
      predicted = fixed(r.predicted);
      realised = fixed(r.realised);
      gap = fixed(r.predicted - r.realised);
    }
    std::fprintf(out, "%-22s %8s %7s %9s %7s %9s %9s %7s %6.3f\n", r.name.c_str(), fixed(r.mean).c_str(),
                 fixed(r.se).c_str(), fixed(r.diff).c_str(), fixed(r.diff_se).c_str(), predicted.c_str(),
                 realised.c_str(), gap.c_str(), r.spin1);
  }
  for (const PairedSummary& p : pairs)
    std::fprintf(out, "%s - %s %s +- %s points\n", p.first.c_str(), p.second.c_str(), fixed(p.diff).c_str(),
                 fixed(p.se).c_str());
}

// Has no predicted or gap column: predictions are in points, while these rows are expected in
// worth.
void print_worth_table(std::FILE* out, const Worth& worth, const std::vector<ChooserSummary>& rows,
                       const std::vector<PairedSummary>& pairs) {
  std::fprintf(out, "at the match's worth, the last stone worth %s points:\n", fixed(worth.hammer).c_str());
  std::fprintf(out, "%-22s %8s %7s %9s %7s\n", "chooser", "worth", "se", "vs heur", "se");
  for (const ChooserSummary& r : rows)
    std::fprintf(out, "%-22s %8s %7s %9s %7s\n", r.name.c_str(), fixed(r.mean).c_str(), fixed(r.se).c_str(),
                 fixed(r.diff).c_str(), fixed(r.diff_se).c_str());
  for (const PairedSummary& p : pairs)
    std::fprintf(out, "%s - %s %s +- %s points of worth\n", p.first.c_str(), p.second.c_str(),
                 fixed(p.diff).c_str(), fixed(p.se).c_str());
}

// The three indices are used unchecked. The difference comes from the network's row, so `rows`
// must have been summarized with the heuristic as reference for the wording to hold; the "vs heur"
// columns need the same.
void print_closing_line(std::FILE* out, const std::vector<ChooserSummary>& rows, int shot_num, size_t network,
                        size_t heuristic, size_t random) {
  std::fprintf(out, "shot %d: network - heuristic %s +- %s points (network %s, heuristic %s, random %s)\n",
               shot_num, fixed(rows[network].diff).c_str(), fixed(rows[network].diff_se).c_str(),
               fixed(rows[network].mean).c_str(), fixed(rows[heuristic].mean).c_str(),
               fixed(rows[random].mean).c_str());
}

void print_report(std::FILE* out, const std::string& heading, const std::vector<ChooserSummary>& rows,
                  int shot_num, size_t network, size_t heuristic, size_t random,
                  const std::vector<PairedSummary>& pairs) {
  print_table(out, heading, rows, pairs);
  print_closing_line(out, rows, shot_num, network, heuristic, random);
}

}  // namespace eval
