#include "training/eval/continuation.h"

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
  NetworkContinuation(const std::string& dir, int first_shot, int samples, const ThrowRules& rules)
      : first_shot_(first_shot), samples_(samples), rules_(rules) {
    for (int k = first_shot; k < sim::kNumStones; ++k)
      networks_.push_back(load_search_network(network_path(dir, k)));
  }
  sim::Position finish(const sim::Position& position, int next_shot, const PositionStreams& streams,
                       uint32_t draw) override {
    std::mt19937 choice = streams.make(Stream::kContinuationChoice, draw);
    std::mt19937 noise = streams.make(Stream::kContinuationNoise, draw);
    sim::Position now = position;
    for (int k = next_shot; k < sim::kNumStones; ++k) {
      const SearchOutcome out = network_search(*networks_.at(k - first_shot_), now, k, choice, samples_);
      now = throw_shot(simulator_, now, k, to_sim_shot(out.shot), rules_, noise);
    }
    return now;
  }

 private:
  int first_shot_;
  int samples_;
  ThrowRules rules_;
  std::vector<std::unique_ptr<Network>> networks_;
  sim::Simulator simulator_;
};

}  // namespace

ContinuationFactory heuristic_continuation(const ThrowRules& rules) {
  return [rules] { return std::make_unique<HeuristicContinuation>(rules); };
}

ContinuationFactory network_continuation(const std::string& dir, int first_shot, int samples,
                                         const ThrowRules& rules) {
  return [=] { return std::make_unique<NetworkContinuation>(dir, first_shot, samples, rules); };
}

}  // namespace eval
