#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "players/protocol/baseline_session.h"
#include "sim/simulator.h"

namespace baseline {

// How many shots the strategy tries before it chooses; the defaults are
// curling-heuristic's.
struct HeuristicEffort {
  int aim_steps = 10;       // takeouts: aims from the straight line to the draw's line, in steps
  int noisy_finalists = 4;  // the best candidates tried again with throwing noise
  int noisy_samples = 4;    // noisy throws of each finalist
};

// A simple, sound curling strategy: draw to the tee when the house is empty,
// hit the opponent's stone when it is closest to the tee, guard our own shot
// stone when it is ours (or draw for another point once it is guarded). Candidate shots for the plan are
// tried on the simulator (first exactly, the most promising again with throwing noise) and the one that
// leaves the best position is played.
class HeuristicStrategy {
 public:
  enum class Plan { kDraw, kHit, kGuard };

  explicit HeuristicStrategy(uint32_t seed, HeuristicEffort effort = HeuristicEffort());
  Reply choose(const ShotRequest& request);
  // Restarts the generator of the throwing noise it tries shots with, so that
  // a caller can make each choice depend on its own seed alone.
  void reseed(uint32_t seed) { rng_.seed(seed); }

  // The plan for the thrower of `shot_num` in `position`.
  static Plan plan_for(const sim::Position& position, int shot_num);
  // The end's score if it ended now, from the thrower of `shot_num`'s side.
  static int score_for_thrower(const sim::Position& position, int shot_num);

 private:
  struct Candidate {
    sim::Shot shot;
    float target_x = 0.0f;  // where the plan wants the thrown stone to stop
    float target_y = 0.0f;
    double value = 0.0;
  };

  std::vector<Candidate> draw_candidates(float x, float y) const;
  std::vector<Candidate> hit_candidates(const sim::Stone& target) const;
  double value_of(const Candidate& c, const sim::Position& after, int shot_num, Plan plan) const;
  double try_shot(const Candidate& c, const sim::Position& before, int shot_num, Plan plan, bool noisy);

  HeuristicEffort effort_;
  sim::Simulator simulator_;
  std::mt19937 rng_;
};

}  // namespace baseline
