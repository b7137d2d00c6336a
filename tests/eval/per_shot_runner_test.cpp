// The per-shot test's runner: threads, shared draws and shared continuations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "search/input_planes.h"
#include "tests/eval/eval_fixtures.h"
#include "tests/support/scratch_dir.h"
#include "training/eval/eval_positions.h"
#include "training/eval/eval_report.h"
#include "training/eval/per_shot_test.h"

namespace {

using eval::ChooserSpec;

// Always plays one shot; for checking what the runner does with a shot.
class FixedChooser : public eval::Chooser {
 public:
  // Passing a shot straight through lets a test know exactly what was asked, so any change seen in
  // the thrown shot comes from the runner.
  explicit FixedChooser(sim::Shot shot) : shot_(shot) {}
  eval::Choice choose(const sim::Position&, int, const eval::PositionStreams&) override { return {shot_}; }

 private:
  sim::Shot shot_;
};

// The lambda captures the shot by value, so the factory stays valid after this function returns,
// and each call makes a new chooser with its own copy.
ChooserSpec fixed_chooser(const std::string& name, sim::Shot shot) {
  return {name, [shot] { return std::make_unique<FixedChooser>(shot); }};
}

// Networks and records are built once per suite and shared by its tests, which only read them.
// SameShotsSameFigures inherits the static functions and pointers, so its own set-up fills them
// again after an earlier tear-down has deleted what they pointed to.
class PerShotRunner : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_ring_planes();
    nets_ = new ScratchDir;
    write_small_network_set(nets_->path().string(), 5);
    records_ = new selfplay::RecordFile(drawn_records(4, 16, 11));
  }
  static void TearDownTestSuite() {
    delete nets_;
    delete records_;
  }
  static std::string nets() { return nets_->path().string(); }
  static std::vector<sim::Position> positions(int shot, int count) {
    return eval::positions_at_shot(*records_, shot, count);
  }
  // The seed is fixed here and repeated as a literal 77 where a test rebuilds a position's
  // streams; change both together.
  static eval::TestSetup setup(int shot, int draws, int threads) {
    eval::TestSetup s;
    s.shot_num = shot;
    s.draws = draws;
    s.threads = threads;
    s.seed = 77;
    return s;
  }

  static ScratchDir* nets_;
  static selfplay::RecordFile* records_;
};
ScratchDir* PerShotRunner::nets_ = nullptr;
selfplay::RecordFile* PerShotRunner::records_ = nullptr;

// Exact comparison on purpose: the tests ask for repeated results, so even a difference in the
// last bit must count. A shot holding a NaN equals nothing, not even itself.
bool same_shot(const sim::Shot& a, const sim::Shot& b) {
  return a.vx == b.vx && a.vy == b.vy && a.spin == b.spin;
}

// Sizes are asserted first because the loops index both outcomes. A failed ASSERT leaves only this
// helper, and the calling test goes on. The predictions are compared for unrated choices too, so
// those must also hold equal values that are not NaN.
void expect_same_outcome(const eval::ChooserOutcome& a, const eval::ChooserOutcome& b,
                         const std::string& name) {
  ASSERT_EQ(a.choices.size(), b.choices.size()) << name;
  for (size_t p = 0; p < a.choices.size(); ++p) {
    EXPECT_TRUE(same_shot(a.choices[p].shot, b.choices[p].shot)) << name << " position " << p;
    EXPECT_EQ(a.choices[p].rated, b.choices[p].rated) << name << " position " << p;
    EXPECT_EQ(a.choices[p].predicted, b.choices[p].predicted) << name << " position " << p;
  }
  // The thrown shots are read with the index of the scores, so both vectors need one entry for
  // each trial.
  ASSERT_EQ(a.scores.size(), b.scores.size()) << name;
  for (size_t t = 0; t < a.scores.size(); ++t) {
    EXPECT_TRUE(same_shot(a.thrown[t], b.thrown[t])) << name << " trial " << t;
    EXPECT_EQ(a.scores[t], b.scores[t]) << name << " trial " << t;
  }
}

TEST_F(PerShotRunner, ResultsDependOnTheSeedAndNotOnTheThreadCount) {
  const eval::ThrowRules rules;
  // The checks below pick choosers by their place in this list: 0 and 4 must rate their shots, 2
  // and 3 must not, and the reseeded run looks at 3 and 2. Reordering the list means changing
  // those indices.
  const std::vector<ChooserSpec> choosers = {
      eval::network_chooser("network@4", eval::network_path(nets(), 15), 4),
      eval::network_chooser("network@9", eval::network_path(nets(), 15), 9), eval::heuristic_chooser(),
      eval::random_chooser(), eval::ceiling_chooser("ceiling", 3, 2, rules)};
  const std::vector<sim::Position> at15 = positions(15, 4);
  ASSERT_EQ(at15.size(), 4u);
  // Shot 15 is the last of the end, so nothing is left to play after the throw and the
  // continuation can stay empty.
  const eval::TestResult one = eval::run_per_shot_test(at15, choosers, {}, setup(15, 3, 1));
  // Four positions do not divide evenly among three threads, so the split of the work differs
  // clearly from the run on one thread.
  const eval::TestResult three = eval::run_per_shot_test(at15, choosers, {}, setup(15, 3, 3));
  ASSERT_EQ(one.outcomes.size(), choosers.size());
  for (size_t c = 0; c < choosers.size(); ++c)
    expect_same_outcome(one.outcomes[c], three.outcomes[c], one.names[c]);

  // The network and the ceiling predict every shot; the others none.
  for (size_t c : {0u, 4u})
    for (const eval::Choice& choice : one.outcomes[c].choices)
      EXPECT_TRUE(choice.rated && std::isfinite(choice.predicted));
  for (size_t c : {2u, 3u})
    for (const eval::Choice& choice : one.outcomes[c].choices) EXPECT_FALSE(choice.rated);

  // Only the seed differs from the earlier run with three threads. Without this part, a runner
  // that ignored its seed would still pass the comparisons above.
  eval::TestSetup other = setup(15, 3, 3);
  other.seed = 78;
  const eval::TestResult reseeded = eval::run_per_shot_test(at15, choosers, {}, other);
  EXPECT_FALSE(same_shot(reseeded.outcomes[3].choices[0].shot, one.outcomes[3].choices[0].shot));
  // For the heuristic the thrown shot is compared, since that is where the seeded noise must show.
  EXPECT_FALSE(same_shot(reseeded.outcomes[2].thrown[0], one.outcomes[2].thrown[0]));
}

// The ceiling rates the network search's own candidates: with one candidate
// per spin it plays one of the two the search draws from the same stream.
TEST_F(PerShotRunner, CeilingChoosesAmongTheNetworkSearchsCandidates) {
  const std::vector<sim::Position> at15 = positions(15, 3);
  const eval::TestResult r = eval::run_per_shot_test(
      at15, {eval::ceiling_chooser("ceiling", 1, 2, eval::ThrowRules{})}, {}, setup(15, 1, 1));
  for (uint32_t p = 0; p < at15.size(); ++p) {
    // The stream is rebuilt from the seed in setup() and the position's index in the list, so a
    // runner numbering its positions in another way would fail here.
    std::mt19937 rng = eval::PositionStreams(77, p).make(eval::Stream::kCandidates);
    std::vector<sim::Shot> candidates;
    for (int spin = 0; spin < 2; ++spin) {
      // Two separate statements fix the order of the draws: u first, then v, spin 0 before spin 1,
      // all from one generator. As arguments of a single call they could be evaluated in either
      // order.
      const float u = uniform_from_output(static_cast<uint32_t>(rng()));
      const float v = uniform_from_output(static_cast<uint32_t>(rng()));
      candidates.push_back(eval::to_sim_shot(velocity_of(u, v, spin)));
    }
    const sim::Shot& chosen = r.outcomes[0].choices[p].shot;
    EXPECT_TRUE(same_shot(chosen, candidates[0]) || same_shot(chosen, candidates[1])) << "position " << p;
  }
}

// Every chooser's shot meets the same noise: the offset the noise adds to
// the asked shot is the same for two different shots of one spin, and new
// for every draw and every position.
TEST_F(PerShotRunner, EveryChooserMeetsTheSameNoiseDraws) {
  const sim::Shot a = sim::draw_shot(sim::kTeeX, sim::kTeeY, 0);
  // The spin stays 0 as in the first shot, while both speeds move, so noise depending on the asked
  // speed would show up as unequal offsets.
  const sim::Shot b{a.vx + 0.4f, a.vy - 1.5f, 0};
  const std::vector<sim::Position> at15 = positions(15, 3);
  const eval::TestResult r =
      eval::run_per_shot_test(at15, {fixed_chooser("a", a), fixed_chooser("b", b)}, {}, setup(15, 4, 2));
  std::vector<std::pair<float, float>> offsets;
  for (size_t t = 0; t < r.outcomes[0].thrown.size(); ++t) {
    const sim::Shot& ta = r.outcomes[0].thrown[t];
    const sim::Shot& tb = r.outcomes[1].thrown[t];
    // Subtracting the asked speed leaves the noise alone. The tolerance is needed because adding
    // the same noise to numbers of different size rounds differently.
    EXPECT_NEAR(ta.vx - a.vx, tb.vx - b.vx, 1e-5f) << "trial " << t;
    EXPECT_NEAR(ta.vy - a.vy, tb.vy - b.vy, 1e-5f) << "trial " << t;
    offsets.emplace_back(ta.vx - a.vx, ta.vy - a.vy);
  }
  // Each offset is checked against the later ones; 4 draws at 3 positions make 12 offsets and 66
  // pairs. A pair of offsets fails only if both components are equal.
  for (size_t i = 0; i < offsets.size(); ++i)
    for (size_t j = i + 1; j < offsets.size(); ++j) EXPECT_NE(offsets[i], offsets[j]) << i << " " << j;
}

// A chooser that plays the same shots as another scores exactly the same,
// wherever it stands in the list: throws and continuation are shared.
class SameShotsSameFigures : public PerShotRunner, public ::testing::WithParamInterface<bool> {};

TEST_P(SameShotsSameFigures, WhateverTheContinuation) {
  const bool network_continues = GetParam();
  const eval::ThrowRules rules;
  // The positions are at shot 14, so the continuation has just shot 15 to play, and the network
  // set is asked to start there.
  const eval::ContinuationFactory continuation = network_continues
                                                     ? eval::network_continuation(nets(), 15, 3, rules)
                                                     : eval::heuristic_continuation(rules);
  const sim::Shot guard = sim::draw_shot(sim::kTeeX, 8.0f, 1);
  // The twins stand two places after their originals, so 0 is compared with 2 and 1 with 3.
  // Different shots are played in between, which would expose state leaking from one chooser to
  // the next.
  const std::vector<ChooserSpec> choosers = {eval::heuristic_chooser(), fixed_chooser("guard", guard),
                                             eval::heuristic_chooser("heuristic twin"),
                                             fixed_chooser("guard twin", guard)};
  const eval::TestResult r =
      eval::run_per_shot_test(positions(14, 2), choosers, continuation, setup(14, 2, 2));
  expect_same_outcome(r.outcomes[0], r.outcomes[2], "heuristic twin");
  expect_same_outcome(r.outcomes[1], r.outcomes[3], "guard twin");

  // Row 0 is the reference. Its twin in row 2 has a difference of 0 in every trial, so the mean
  // difference and its standard error are exactly 0 and need no tolerance.
  const std::vector<eval::ChooserSummary> rows = eval::summarize(r, 0);
  EXPECT_EQ(rows[2].mean, rows[0].mean);
  EXPECT_EQ(rows[2].diff, 0.0);
  EXPECT_EQ(rows[2].diff_se, 0.0);
}

// Against the heuristic, the thrower's side plays on with the networks and
// the other side with the heuristic, seeded as the heuristic continuation.
TEST_F(PerShotRunner, ContinuationAgainstTheHeuristicGivesTheOtherSideToIt) {
  const eval::ThrowRules rules;
  // After shot 14 only the other side's last stone is left: the end
  // finishes exactly as with the heuristic for both sides.
  const std::vector<ChooserSpec> choosers = {
      eval::heuristic_chooser(), eval::network_chooser("network@3", eval::network_path(nets(), 14), 3)};
  const eval::TestResult mixed =
      eval::run_per_shot_test(positions(14, 2), choosers,
                              eval::against_heuristic_continuation(nets(), 15, 3, rules), setup(14, 2, 2));
  const eval::TestResult heuristic = eval::run_per_shot_test(
      positions(14, 2), choosers, eval::heuristic_continuation(rules), setup(14, 2, 2));
  for (size_t c = 0; c < choosers.size(); ++c)
    expect_same_outcome(mixed.outcomes[c], heuristic.outcomes[c], mixed.names[c]);

  // After shot 12: the heuristic throws 13 and 15, the networks 14.
  const std::unique_ptr<eval::Continuation> continuation =
      eval::against_heuristic_continuation(nets(), 13, 3, rules)();
  const std::unique_ptr<Network> network14 = eval::load_search_network(eval::network_path(nets(), 14));
  sim::Simulator simulator;
  // The same continuation finishes both positions, while the generators and the strategy below are
  // made anew for each, so anything carried over from the first finish would break the second
  // comparison.
  for (const sim::Position& start : positions(13, 2)) {
    const eval::PositionStreams streams(5, 1);
    const uint32_t draw = 2;
    const sim::Position finished = continuation->finish(start, 13, streams, draw);

    // This replays the finish by hand. The network's search draws from the choice generator, the
    // heuristic is seeded from the same stream and draw, and one noise generator serves all three
    // throws in order.
    std::mt19937 choice = streams.make(eval::Stream::kContinuationChoice, draw);
    std::mt19937 noise = streams.make(eval::Stream::kContinuationNoise, draw);
    baseline::HeuristicStrategy other_side(streams.seed_for(eval::Stream::kContinuationChoice, draw));
    sim::Position now =
        eval::throw_shot(simulator, start, 13, eval::heuristic_shot(other_side, start, 13), rules, noise);
    // The search must see the position left by shot 13, and shot 15 in turn the one left by 14, so
    // the steps cannot be reordered.
    const SearchOutcome own = eval::network_search(*network14, now, 14, choice, 3);
    now = eval::throw_shot(simulator, now, 14, eval::to_sim_shot(own.shot), rules, noise);
    now = eval::throw_shot(simulator, now, 15, eval::heuristic_shot(other_side, now, 15), rules, noise);
    for (int k = 0; k < sim::kNumStones; ++k) {
      EXPECT_EQ(finished[k].x, now[k].x) << "stone " << k;
      EXPECT_EQ(finished[k].y, now[k].y) << "stone " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Continuations, SameShotsSameFigures, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "NetworkSet" : "Heuristic");
                         });

}  // namespace
