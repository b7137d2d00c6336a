// Figures of the per-shot test: means, paired differences, standard errors
// over positions, predictions, and the report's closing line.
#include "training/eval/eval_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "training/eval/eval_positions.h"

namespace {

// Three choosers, three positions, two draws each.
eval::TestResult hand_made_result() {
  eval::TestResult r;
  r.positions = 3;
  r.draws = 2;
  r.names = {"network", "heuristic", "random"};
  r.outcomes.resize(3);
  // Scores lie position by position with the draws side by side, so draw d of position p is at p *
  // 2 + d: {2,0 | 3,3 | -2,0}.
  r.outcomes[0].scores = {2, 0, 3, 3, -2, 0};  // position means 1, 3, -1
  r.outcomes[1].scores = {1, 1, 0, 2, -1, 1};  // 1, 1, 0
  r.outcomes[2].scores = {0, 0, 0, 0, 0, 0};
  // The other two choosers keep default choices, which must count as unrated: the first test
  // expects 0 rated ones for the heuristic.
  for (eval::ChooserOutcome& o : r.outcomes) o.choices.resize(3);
  r.outcomes[0].choices[0] = {sim::Shot{0, -30, 1}, true, 1.5};
  // The 9.0 is far from the other predictions, so counting it by mistake would lift the mean from
  // 1 to 11/3.
  r.outcomes[0].choices[1] = {sim::Shot{0, -30, 0}, false, 9.0};  // fallback: not counted
  r.outcomes[0].choices[2] = {sim::Shot{0, -30, 1}, true, 0.5};
  return r;
}

TEST(EvalReport, StandardErrorsTreatPositionsAsTheUnits) {
  // The 1 is the index of the reference chooser, the heuristic, from which each row's diff is
  // taken.
  const std::vector<eval::ChooserSummary> rows = eval::summarize(hand_made_result(), 1);
  ASSERT_EQ(rows.size(), 3u);
  const eval::ChooserSummary& net = rows[0];
  const eval::ChooserSummary& heur = rows[1];
  EXPECT_DOUBLE_EQ(net.mean, 1.0);
  // Means 1, 3, -1 have squared deviations 0, 4, 4, so the variance is 8 / 2 = 4 and the error
  // sqrt(4 / 3) = 1.155. Treating the six draws as units would give sqrt(4 / 6) = 0.816.
  EXPECT_NEAR(net.se, std::sqrt(4.0 / 3.0), 1e-12);  // sd 2 over 3 positions
  EXPECT_NEAR(heur.mean, 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(heur.se, 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(net.diff, 1.0 / 3.0, 1e-12);  // differences 0, 2, -1
  // The error comes from the per-position differences, not from the two rows' errors: squared
  // deviations 1/9, 25/9 and 16/9 sum to 42/9, and dividing by 2 and then by 3 gives 7/9.
  EXPECT_NEAR(net.diff_se, std::sqrt(7.0 / 9.0), 1e-12);
  EXPECT_EQ(heur.diff, 0.0);
  EXPECT_EQ(heur.diff_se, 0.0);
  EXPECT_EQ(net.rated, 2);
  EXPECT_DOUBLE_EQ(net.predicted, 1.0);
  EXPECT_DOUBLE_EQ(net.realised, 0.0);  // positions 0 and 2 only
  // The spin share counts all three positions, the fallback included, unlike the prediction
  // figures above.
  EXPECT_NEAR(net.spin1, 2.0 / 3.0, 1e-12);
  EXPECT_EQ(heur.rated, 0);
}

// Score and worth are both seen from the side throwing shot_num. At shot 14 a score of -2 means
// the other side scored with the last stone and gives it up: -2 + 1.25 = -0.75.
struct WorthCase {
  int shot_num;
  int score;
  double hammer;
  double worth;
};

TEST(EvalReport, CountsAScoreAtItsWorthInTheMatch) {
  // Odd shots belong to the side with the last stone: it gives it up when it
  // scores; the other side gains it when that side scores.
  const WorthCase cases[] = {
      {15, 2, 1.25, 0.75},   {15, 0, 1.25, 0.0}, {15, -1, 1.25, -1.0}, {13, 1, 1.25, -0.25},
      {14, -2, 1.25, -0.75}, {14, 1, 1.25, 1.0}, {0, 0, 1.25, 0.0},    {14, -3, 0.0, -3.0},
  };
  for (const WorthCase& c : cases)
    EXPECT_DOUBLE_EQ(eval::worth_of(c.score, {c.shot_num, c.hammer}), c.worth)
        << "shot " << c.shot_num << ", score " << c.score;

  // Shot 15, the last stone worth 1: network {1,0 | 2,2 | -2,0}, heuristic {0,0 | 0,1 | -1,0}.
  const eval::TestResult r = hand_made_result();
  const eval::Worth worth{15, 1.0};
  // The worth applies to each draw before averaging. The network's first position {2,0} becomes
  // {1,0}, mean 0.5; converting its mean of 1 instead would give 0.
  const std::vector<eval::ChooserSummary> rows = eval::summarize(r, 1, worth);
  EXPECT_DOUBLE_EQ(rows[0].mean, 0.5);
  EXPECT_DOUBLE_EQ(rows[1].mean, 0.0);
  EXPECT_DOUBLE_EQ(rows[0].diff, 0.5);  // differences 0.5, 1.5, -0.5
  EXPECT_NEAR(rows[0].diff_se, std::sqrt(1.0 / 3.0), 1e-12);
  const eval::PairedSummary p = eval::paired(r, 0, 1, worth);
  EXPECT_DOUBLE_EQ(p.diff, rows[0].diff);
  EXPECT_DOUBLE_EQ(p.se, rows[0].diff_se);
}

std::string report_text(const eval::TestResult& result) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  eval::print_report(out, "heading", eval::summarize(result, 1), 15, 0, 1, 2);
  // The stream must be closed before buffer and size are read, as open_memstream sets them on a
  // flush or close. The buffer then belongs to the caller, who frees it after copying.
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

std::string last_line(const std::string& text) {
  const size_t end = text.find_last_of('\n');
  // The text must end in a newline, which is end; the search before it finds where the last line
  // starts. With a single line it returns npos, and start + 1 wraps to 0.
  const size_t start = text.find_last_of('\n', end - 1);
  return text.substr(start + 1, end - start - 1);
}

TEST(EvalReport, ClosingLineGivesThePairedDifferenceAndTheThreeMeans) {
  const std::string text = report_text(hand_made_result());
  EXPECT_EQ(text.rfind("heading\n", 0), 0u);
  EXPECT_EQ(last_line(text),
            "shot 15: network - heuristic 0.333 +- 0.882 points (network 1.000, heuristic 0.667, "
            "random 0.000)");
  // The winner's-curse gap: predicted 1.000, realised 0.000.
  EXPECT_NE(text.find("1.000     0.000   1.000"), std::string::npos) << text;

  // One position gives no standard error, and says so.
  eval::TestResult one = hand_made_result();
  // The arrays keep their three positions, so this also shows that only the first `positions` are
  // read: {2,0} and {1,1} both average 1.
  one.positions = 1;
  EXPECT_EQ(
      last_line(report_text(one)),
      "shot 15: network - heuristic 0.000 +- nan points (network 1.000, heuristic 1.000, random 0.000)");
}

TEST(EvalReport, PairsTwoChoosersOnTheSamePositionsAndPrintsThemBeforeTheClosingLine) {
  const eval::TestResult r = hand_made_result();
  const eval::PairedSummary p = eval::paired(r, 0, 1);
  EXPECT_EQ(p.first, "network");
  EXPECT_EQ(p.second, "heuristic");
  EXPECT_NEAR(p.diff, 1.0 / 3.0, 1e-12);  // as the row's difference to the reference
  EXPECT_NEAR(p.se, std::sqrt(7.0 / 9.0), 1e-12);
  // Swapping the choosers flips the sign of the difference and leaves the error alone.
  const eval::PairedSummary back = eval::paired(r, 1, 0);
  EXPECT_NEAR(back.diff, -p.diff, 1e-12);
  EXPECT_NEAR(back.se, p.se, 1e-12);
  const eval::PairedSummary self = eval::paired(r, 2, 2);
  EXPECT_EQ(self.diff, 0.0);
  EXPECT_EQ(self.se, 0.0);

  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  eval::print_report(out, "heading", eval::summarize(r, 1), 15, 0, 1, 2, {eval::paired(r, 2, 0)});
  std::fclose(out);
  const std::string text(buffer, size);
  std::free(buffer);
  const size_t pair = text.find("random - network -1.000 +- 1.155 points\n");  // differences -1, -3, 1
  ASSERT_NE(pair, std::string::npos) << text;
  // The closing line must start right after the pair's newline, with nothing between them.
  EXPECT_EQ(text.find('\n', pair) + 1, text.rfind("shot 15: network - heuristic", std::string::npos)) << text;
}

struct PredictionCase {
  const char* name;
  // Output i stands for i - 3 points to the side of the even shots; an odd thrower sees the sign
  // reversed. The last case gives 0.5 * 1 + 0.5 * 2 = 1.5.
  float outputs[7];
  int shot_num;
  double points;
};

TEST(EvalPrediction, OutputsWeighMinusThreeToThreeFromTheThrowersSide) {
  const PredictionCase cases[] = {
      {"even side scores three, even thrower", {0, 0, 0, 0, 0, 0, 1}, 14, 3.0},
      {"even side scores three, odd thrower", {0, 0, 0, 0, 0, 0, 1}, 15, -3.0},
      {"odd side scores three, odd thrower", {1, 0, 0, 0, 0, 0, 0}, 15, 3.0},
      {"blank end", {0, 0, 0, 1, 0, 0, 0}, 15, 0.0},
      {"half one, half two for even", {0, 0, 0, 0, 0.5f, 0.5f, 0}, 0, 1.5},
  };
  for (const PredictionCase& c : cases)
    EXPECT_DOUBLE_EQ(eval::predicted_points(c.outputs, c.shot_num), c.points) << c.name;
}

TEST(EvalPositions, TakesTheShotsRecordsInFileOrderWithUnplayableStonesRemoved) {
  selfplay::RecordFile file{};
  auto record = [](int shot, float first_x) {
    selfplay::Record r{};
    r.shot = shot;
    // Stone k has its x at before[2k] and its y at before[2k + 1].
    r.before[0] = first_x;
    r.before[1] = 5.0f;
    return r;
  };
  // The x of stone 0 marks each record, so the checks below can tell that shot 4 was left out and
  // the file order kept.
  file.records = {record(3, 1.0f), record(4, 2.0f), record(3, 1.5f), record(3, 2.5f)};
  selfplay::Record& messy = file.records[0];
  messy.before[2] = std::nanf("");  // stone 1 not finite
  messy.before[3] = 5.0f;
  messy.before[4] = 9.0f;  // stone 2 off the sheet's width
  messy.before[5] = 5.0f;
  messy.before[6] = 3.0f;  // stone 3 cannot be there before shot 3
  messy.before[7] = 5.0f;

  // A limit of 0 takes every record of the shot; the limit of 2 further down takes two of the
  // three.
  const std::vector<sim::Position> all = eval::positions_at_shot(file, 3, 0);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0][0].x, 1.0f);
  EXPECT_EQ(all[1][0].x, 1.5f);
  EXPECT_EQ(all[2][0].x, 2.5f);
  // Stone 3 lies at a playable spot, so it is dropped for its number alone: before shot 3 only
  // stones 0 to 2 have been thrown.
  for (int k = 1; k < sim::kNumStones; ++k) EXPECT_FALSE(all[0][k].present()) << "stone " << k;

  EXPECT_EQ(eval::positions_at_shot(file, 3, 2).size(), 2u);
  EXPECT_TRUE(eval::positions_at_shot(file, 15, 0).empty());
}

}  // namespace
