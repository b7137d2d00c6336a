/*
 * Holds the steps shared by choosers and continuations: loading a network, asking the heuristic or
 * the search for a shot, throwing it with noise, and scoring the end. The heuristic and the search
 * do not take the simulator's Position, so stones are first copied into their own layouts. Throws
 * go through throw_shot, which perturbs the asked shot before simulating it; play_heuristic
 * repeats choosing and throwing until its end shot.
 */
#include "training/eval/eval_shots.h"

#include <iostream>
#include <stdexcept>

#include "forward_cnn/network_loader.h"

namespace eval {

std::string network_path(const std::string& dir, int shot_num) {
  // File names count from 1 and shots from 0: shot 15 uses 16net.txt.
  return dir + "/" + std::to_string(shot_num + 1) + "net.txt";
}

std::unique_ptr<Network> load_search_network(const std::string& path) {
  auto network = std::make_unique<Network>();
  const LoadResult loaded = load_network(*network, path, std::cerr);
  if (loaded.status != LoadStatus::kLoaded) throw std::runtime_error(loaded.message);
  // predicted_points reads outputs 0 to 6; a network with more is accepted and the rest are
  // ignored there.
  if (network->output_count() < 7)
    throw std::runtime_error("invalid network " + path + ": it gives " +
                             std::to_string(network->output_count()) + " outputs, the search reads 7");
  return network;
}

int score_for_thrower(const sim::Position& position, int shot_num) {
  return baseline::HeuristicStrategy::score_for_thrower(position, shot_num);
}

double predicted_points(const float outputs[7], int shot_num) {
  double even_side = 0.0;
  // Output i carries weight i - 3, so 0.5 at outputs 3 and 4 gives 0 + 0.5 = 0.5, returned as 0.5
  // for an even shot and -0.5 for an odd one.
  for (int i = 0; i < 7; ++i) even_side += (i - 3) * static_cast<double>(outputs[i]);
  return shot_num % 2 == 0 ? even_side : -even_side;
}

sim::Shot heuristic_shot(baseline::HeuristicStrategy& strategy, const sim::Position& position, int shot_num) {
  baseline::ShotRequest request;
  for (int k = 0; k < sim::kNumStones; ++k) request.stones[k] = {position[k].x, position[k].y};
  request.shot_num = shot_num;
  const baseline::Reply reply = strategy.choose(request);
  return sim::Shot{reply.vx, reply.vy, reply.spin};
}

void stone_array(const sim::Position& position, float stones[kNumStones][2]) {
  for (int k = 0; k < kNumStones; ++k) {
    stones[k][0] = position[k].x;
    stones[k][1] = position[k].y;
  }
}

SearchOutcome network_search(Network& network, const sim::Position& position, int shot_num, std::mt19937& rng,
                             int samples) {
  float stones[kNumStones][2];
  stone_array(position, stones);
  return search_with(stones, shot_num, network, rng, samples);
}

sim::Position throw_shot(sim::Simulator& simulator, const sim::Position& before, int shot_num,
                         const sim::Shot& asked, const ThrowRules& rules, std::mt19937& noise) {
  const sim::Shot thrown = sim::apply_noise(asked, rules.sigma1, rules.sigma2, noise);
  return simulator.simulate(before, shot_num, thrown, rules.free_guard).after;
}

sim::Position play_heuristic(sim::Simulator& simulator, baseline::HeuristicStrategy& strategy,
                             sim::Position position, int first_shot, int end_shot, std::mt19937& noise,
                             const ThrowRules& rules) {
  // Plays both sides; end_shot itself is not thrown, and a first_shot at or past it returns the
  // position unchanged.
  for (int k = first_shot; k < end_shot; ++k)
    position = throw_shot(simulator, position, k, heuristic_shot(strategy, position, k), rules, noise);
  return position;
}

sim::Position finish_with_heuristic(sim::Simulator& simulator, sim::Position position, int next_shot,
                                    uint32_t choice_seed, std::mt19937& noise, const ThrowRules& rules) {
  // A new strategy per call, so the choices start from choice_seed whatever was played before.
  baseline::HeuristicStrategy strategy(choice_seed);
  return play_heuristic(simulator, strategy, position, next_shot, sim::kNumStones, noise, rules);
}

}  // namespace eval
