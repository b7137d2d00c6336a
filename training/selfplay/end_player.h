#pragma once
// One thread's equipment for playing ends: a simulator, the heuristic
// strategy and the networks of every network policy.
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "forward_cnn/network.h"
#include "players/heuristic_strategy.h"
#include "sim/simulator.h"
#include "training/records/record_format.h"
#include "training/selfplay/generator.h"

namespace selfplay {

class EndPlayer {
 public:
  // Loads the sixteen networks of each network entry; throws
  // std::runtime_error naming the file that cannot be used.
  explicit EndPlayer(const GenerateOptions& options);

  // Plays end `end_index` with generator `rng` into out[0..15].
  void play(uint32_t end_index, std::mt19937& rng, Record* out);

  const PhaseTimes& times() const { return times_; }

 private:
  sim::Shot choose(const PolicyEntry& entry, size_t entry_index, const sim::Position& position, int shot,
                   std::mt19937& rng, Record* record);

  const GenerateOptions& options_;
  sim::Simulator simulator_;
  baseline::HeuristicStrategy heuristic_;
  // networks_[i][k]: entry i's network for shot number k (empty for other kinds).
  std::vector<std::vector<std::unique_ptr<Network>>> networks_;
  PhaseTimes times_;
};

}  // namespace selfplay
