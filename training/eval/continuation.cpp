/*
 * Plays out the rest of an end, either wholly by the heuristic or by per-shot networks with the
 * heuristic optionally taking one side. Both kinds derive choice and noise randomness from
 * separate streams indexed by the draw, so a finish depends on its arguments and not on earlier
 * calls. The factories copy their settings, and networks are loaded when an instance is built,
 * before finish can be called.
 */
#include "training/eval/continuation.h"

#include <optional>
#include <vector>

namespace eval {

namespace {

class HeuristicContinuation : public Continuation {
 public:
  explicit HeuristicContinuation(const ThrowRules& rules) : rules_(rules) {}
  sim::Position finish(const sim::Position& position, int next_shot, const PositionStreams& streams,
                       uint32_t draw) override {
    std::mt19937 noise = streams.make(Stream::kContinuationNoise, draw);
    return finish_with_heuristic(simulator_, position, next_shot,
                                 streams.seed_for(Stream::kContinuationChoice, draw), noise, rules_);
  }

 private:
  ThrowRules rules_;
  sim::Simulator simulator_;
};

class NetworkContinuation : public Continuation {
 public:
  // With `heuristic_opponent`, the side that throws `first_shot` (the answer
  // to the evaluated shot) plays with the heuristic, and its networks are
  // not loaded.
  NetworkContinuation(const std::string& dir, int first_shot, int samples, const ThrowRules& rules,
                      bool heuristic_opponent)
      : first_shot_(first_shot), samples_(samples), rules_(rules) {
    for (int k = first_shot; k < sim::kNumStones; ++k) {
      // Sides alternate by parity: with first_shot 11 the heuristic takes 11, 13 and 15, and
      // networks are loaded for 12 and 14.
      const bool heuristic_plays = heuristic_opponent && k % 2 == first_shot % 2;
      // The null entry holds the place of a heuristic shot, so that shot k stays at index k -
      // first_shot.
      networks_.push_back(heuristic_plays ? nullptr : load_search_network(network_path(dir, k)));
    }
  }
  sim::Position finish(const sim::Position& position, int next_shot, const PositionStreams& streams,
                       uint32_t draw) override {
    std::mt19937 choice = streams.make(Stream::kContinuationChoice, draw);
    std::mt19937 noise = streams.make(Stream::kContinuationNoise, draw);
    std::optional<baseline::HeuristicStrategy> heuristic;
    sim::Position now = position;
    for (int k = next_shot; k < sim::kNumStones; ++k) {
      // next_shot must not be below first_shot_: the negative index would turn into a huge
      // unsigned value and at() would throw.
      Network* network = networks_.at(k - first_shot_).get();
      sim::Shot shot;
      if (network) {
        shot = to_sim_shot(network_search(*network, now, k, choice, samples_).shot);
      } else {
        // Built at the first heuristic shot and kept for the rest of this finish, so one strategy
        // makes all the heuristic's choices in it; the seed is the one HeuristicContinuation uses.
        if (!heuristic) heuristic.emplace(streams.seed_for(Stream::kContinuationChoice, draw));
        shot = heuristic_shot(*heuristic, now, k);
      }
      now = throw_shot(simulator_, now, k, shot, rules_, noise);
    }
    return now;
  }

 private:
  int first_shot_;
  int samples_;
  ThrowRules rules_;
  // Null for the shots the heuristic plays.
  std::vector<std::unique_ptr<Network>> networks_;
  sim::Simulator simulator_;
};

}  // namespace

ContinuationFactory heuristic_continuation(const ThrowRules& rules) {
  return [rules] { return std::make_unique<HeuristicContinuation>(rules); };
}

ContinuationFactory network_continuation(const std::string& dir, int first_shot, int samples,
                                         const ThrowRules& rules) {
  return [=] { return std::make_unique<NetworkContinuation>(dir, first_shot, samples, rules, false); };
}

ContinuationFactory against_heuristic_continuation(const std::string& dir, int first_shot, int samples,
                                                   const ThrowRules& rules) {
  return [=] { return std::make_unique<NetworkContinuation>(dir, first_shot, samples, rules, true); };
}

}  // namespace eval
