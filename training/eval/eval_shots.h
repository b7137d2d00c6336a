#pragma once
// The pieces every chooser and continuation shares: throwing rules, the
// network files of a set, and one shot from the heuristic or a network.
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "forward_cnn/network.h"
#include "players/heuristic_strategy.h"
#include "search/concurrent_search.h"
#include "sim/simulator.h"

namespace eval {

struct ThrowRules {
  float sigma1 = 0.0725f;
  float sigma2 = 0.29f;
  int free_guard = 5;
};

// DIR/1net.txt for shot 0 .. DIR/16net.txt for shot 15, as the player names them.
std::string network_path(const std::string& dir, int shot_num);

// Loads a description file for searching. Throws std::runtime_error with the
// loader's message when it is missing or refused, or gives fewer than the
// seven outputs the search reads. The loader's other lines go to stderr.
std::unique_ptr<Network> load_search_network(const std::string& path);

// The end's score from the side that throws `shot_num` (positive: it scores).
int score_for_thrower(const sim::Position& position, int shot_num);
// Expected score in points from the thrower's side that seven outputs stand
// for: sum_i (i - 3) o_i, output 6 counting for the side of the even shots.
double predicted_points(const float outputs[7], int shot_num);

// The stones of `position` as the search reads them.
void stone_array(const sim::Position& position, float stones[kNumStones][2]);

sim::Shot heuristic_shot(baseline::HeuristicStrategy& strategy, const sim::Position& position, int shot_num);
SearchOutcome network_search(Network& network, const sim::Position& position, int shot_num, std::mt19937& rng,
                             int samples);
inline sim::Shot to_sim_shot(const BestShot& shot) { return sim::Shot{shot.vx, shot.vy, shot.spin}; }

// Throws `asked` with noise from `noise` and returns the position after it.
sim::Position throw_shot(sim::Simulator& simulator, const sim::Position& before, int shot_num,
                         const sim::Shot& asked, const ThrowRules& rules, std::mt19937& noise);

// Plays shots `first_shot`..`end_shot` - 1 with `strategy` for both sides,
// throwing noise from `noise`.
sim::Position play_heuristic(sim::Simulator& simulator, baseline::HeuristicStrategy& strategy,
                             sim::Position position, int first_shot, int end_shot, std::mt19937& noise,
                             const ThrowRules& rules);

// Plays shots `next_shot`..15 with the heuristic for both sides, the
// heuristic's own trials seeded by `choice_seed`, throwing noise from `noise`.
sim::Position finish_with_heuristic(sim::Simulator& simulator, sim::Position position, int next_shot,
                                    uint32_t choice_seed, std::mt19937& noise, const ThrowRules& rules);

}  // namespace eval
