/*
 * Checks the heuristic player at two levels: the plan it picks for hand-made positions, and where
 * the stones lie after its chosen shot is thrown in the simulator without noise. A stone's slot
 * number gives its owner: slots of the same parity as the shot number belong to the thrower. Slots
 * left at zero hold no stone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "players/heuristic_strategy.h"

namespace {

using baseline::HeuristicStrategy;
using Plan = HeuristicStrategy::Plan;

constexpr sim::Stone kTee{sim::kTeeX, sim::kTeeY};

float distance_to_tee(const sim::Stone& s) { return std::hypot(s.x - sim::kTeeX, s.y - sim::kTeeY); }

baseline::ShotRequest request_for(const sim::Position& p, int shot_num) {
  baseline::ShotRequest r;
  for (int k = 0; k < 16; ++k) r.stones[k] = {p[k].x, p[k].y};
  r.shot_num = shot_num;
  r.last_end = 1;
  r.own_time_ms = 10000;
  return r;
}

// The position after the chosen shot, thrown without noise.
sim::Position after_choice(const sim::Position& before, int shot_num) {
  HeuristicStrategy strategy(7);
  baseline::Reply r = strategy.choose(request_for(before, shot_num));
  sim::Simulator simulator;
  return simulator.simulate(before, shot_num, sim::Shot{r.vx, r.vy, r.spin}).after;
}

// Each pair in stones is a slot and the stone put there.
struct PlanCase {
  const char* label;
  std::vector<std::pair<int, sim::Stone>> stones;
  int shot_num;
  Plan plan;
};

TEST(HeuristicPlan, FollowsWhoLiesShot) {
  // The same house stone in slot 0 is theirs at shot 3, which calls for a hit, and ours at shot 2,
  // which calls for a guard. Shot 15 is the last of the end, so nothing is left to guard against.
  // A stone at x 2.5 covers the one at 2.4, while one at 3.5 is 1.1 to the side and does not count
  // as a guard.
  const PlanCase cases[] = {
      {"empty house", {}, 0, Plan::kDraw},
      {"only a guard", {{0, {2.4f, 8.0f}}}, 1, Plan::kDraw},
      {"theirs closest", {{0, {2.4f, 5.0f}}, {1, {2.0f, 5.8f}}}, 3, Plan::kHit},
      {"ours closest", {{0, {2.4f, 5.0f}}, {1, {1.6f, 5.8f}}}, 2, Plan::kGuard},
      {"ours closest, last stone", {{1, {2.4f, 5.0f}}}, 15, Plan::kDraw},
      {"ours closest, already guarded", {{0, {2.4f, 5.0f}}, {1, {2.5f, 7.5f}}}, 2, Plan::kDraw},
      {"ours closest, stone beside it", {{0, {2.4f, 5.0f}}, {1, {3.5f, 7.5f}}}, 2, Plan::kGuard},
  };
  for (const PlanCase& c : cases) {
    sim::Position p{};
    for (const auto& [k, s] : c.stones) p[k] = s;
    EXPECT_EQ(HeuristicStrategy::plan_for(p, c.shot_num), c.plan) << c.label;
  }
}

TEST(HeuristicShots, DrawsIntoTheEmptyHouse) {
  sim::Position after = after_choice(sim::Position{}, 0);
  EXPECT_LT(distance_to_tee(after[0]), 0.6f);
}

TEST(HeuristicShots, RemovesTheOpponentsShotStone) {
  sim::Position before{};
  before[0] = kTee;  // the opponent's, for the thrower of stone 1
  sim::Position after = after_choice(before, 1);
  // The score is taken from the thrower's side, so a positive value means that stone 1 now lies
  // closest.
  EXPECT_GT(HeuristicStrategy::score_for_thrower(after, 1), 0) << "after the hit we lie shot";
}

TEST(HeuristicShots, GuardsOurShotStoneFromTheFront) {
  sim::Position before{};
  before[0] = {sim::kTeeX, sim::kTeeY + 0.3f};
  sim::Position after = after_choice(before, 2);
  ASSERT_TRUE(after[2].present());
  // A larger y is nearer to the thrower, that is, in front.
  EXPECT_GT(after[2].y, before[0].y + 1.0f) << "in front of the house stone";
  EXPECT_LT(std::abs(after[2].x - before[0].x), 0.6f) << "on its line";
  // Exact equality is meant: the guard must not touch the house stone.
  EXPECT_EQ(after[0].x, before[0].x);
  EXPECT_EQ(after[0].y, before[0].y);
}

}  // namespace
