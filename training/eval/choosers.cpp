/*
 * Picks one shot for a position in four ways behind one interface: by network search, by the
 * heuristic, at random, and by simulated throws. The functions at the end load nothing themselves;
 * they wrap a lambda that builds a new instance when called, so a network or simulator belongs to
 * one instance. Random generators are made inside choose from the given streams, so a choice
 * carries nothing over from an earlier position.
 */
#include "training/eval/choosers.h"

#include "search/shot_search.h"

namespace eval {

namespace {

class NetworkChooser : public Chooser {
 public:
  NetworkChooser(const std::string& path, int samples)
      : network_(load_search_network(path)), samples_(samples) {}
  Choice choose(const sim::Position& before, int shot_num, const PositionStreams& streams) override {
    std::mt19937 rng = streams.make(Stream::kCandidates);
    const SearchOutcome out = network_search(*network_, before, shot_num, rng, samples_);
    Choice choice{to_sim_shot(out.shot)};
    // When the search finds nothing, out.shot is still returned but stays unrated, which keeps it
    // out of the report's predicted and realised averages.
    choice.rated = out.found;
    if (out.found) choice.predicted = predicted_points(out.outputs.data(), shot_num);
    return choice;
  }

 private:
  std::unique_ptr<Network> network_;
  int samples_;
};

class HeuristicChooser : public Chooser {
 public:
  Choice choose(const sim::Position& before, int shot_num, const PositionStreams& streams) override {
    baseline::HeuristicStrategy strategy(streams.seed_for(Stream::kHeuristicChoice));
    return Choice{heuristic_shot(strategy, before, shot_num)};
  }
};

class RandomChooser : public Chooser {
 public:
  Choice choose(const sim::Position&, int, const PositionStreams& streams) override {
    std::mt19937 rng = streams.make(Stream::kRandomChoice);
    const float u = uniform_from_output(static_cast<uint32_t>(rng()));
    const float v = uniform_from_output(static_cast<uint32_t>(rng()));
    // mt19937 yields 32 bits, so the shift keeps only the top one and spin is 0 or 1.
    const int spin = static_cast<int>(rng() >> 31);
    return Choice{to_sim_shot(velocity_of(u, v, spin))};
  }
};

class CeilingChooser : public Chooser {
 public:
  CeilingChooser(int samples, int throws, const ThrowRules& rules)
      : samples_(samples), throws_(throws), rules_(rules) {}

  Choice choose(const sim::Position& before, int shot_num, const PositionStreams& streams) override {
    // Drawn and kept exactly as the network's search does, so the two differ
    // only in the rater.
    std::mt19937 rng = streams.make(Stream::kCandidates);
    // Far below any end score, so the first candidate of a spin replaces it.
    double best[2] = {-1000.0, -1000.0};
    float best_u[2] = {0.5f, 0.5f};
    float best_v[2] = {0.5f, 0.5f};
    for (int spin = 0; spin < 2; ++spin) {
      for (int n = 0; n < samples_; ++n) {
        const float u = uniform_from_output(static_cast<uint32_t>(rng()));
        const float v = uniform_from_output(static_cast<uint32_t>(rng()));
        const double rating = rate(before, shot_num, to_sim_shot(velocity_of(u, v, spin)), streams);
        // Strict, so the earliest of equally rated candidates stays.
        if (rating > best[spin]) {
          best[spin] = rating;
          best_u[spin] = u;
          best_v[spin] = v;
        }
      }
    }
    // Equal bests go to spin 1: with 0.5 and 0.5 the test is false.
    const int spin = best[0] > best[1] ? 0 : 1;
    Choice choice{to_sim_shot(velocity_of(best_u[spin], best_v[spin], spin))};
    choice.rated = samples_ > 0;
    choice.predicted = choice.rated ? best[spin] : 0.0;
    // With no samples the inner loop never ran, so the shot built above from the 0.5 defaults
    // gives way to the fallback.
    if (!choice.rated) choice.shot = to_sim_shot(fallback_shot());
    return choice;
  }

 private:
  double rate(const sim::Position& before, int shot_num, const sim::Shot& shot,
              const PositionStreams& streams) {
    double sum = 0.0;
    for (int j = 0; j < throws_; ++j) {
      // Seeding by j, not by candidate, repeats the same noise for one candidate after another;
      // the same generator then serves the continuation.
      std::mt19937 noise = streams.make(Stream::kCeilingNoise, static_cast<uint32_t>(j));
      sim::Position after = throw_shot(simulator_, before, shot_num, shot, rules_, noise);
      if (shot_num + 1 < sim::kNumStones)
        after = finish_with_heuristic(
            simulator_, after, shot_num + 1,
            streams.seed_for(Stream::kCeilingContinuation, static_cast<uint32_t>(j)), noise, rules_);
      sum += score_for_thrower(after, shot_num);
    }
    // throws_ must be at least 1, as 0 would give NaN.
    return sum / throws_;
  }

  int samples_;
  int throws_;
  ThrowRules rules_;
  sim::Simulator simulator_;
};

}  // namespace

ChooserSpec network_chooser(const std::string& name, const std::string& path, int samples) {
  // The path is copied into the lambda; a load failure throws when make runs, not here.
  return {name, [path, samples] { return std::make_unique<NetworkChooser>(path, samples); }};
}

ChooserSpec heuristic_chooser(const std::string& name) {
  return {name, [] { return std::make_unique<HeuristicChooser>(); }};
}

ChooserSpec random_chooser() {
  return {"random", [] { return std::make_unique<RandomChooser>(); }};
}

ChooserSpec ceiling_chooser(const std::string& name, int samples, int throws, const ThrowRules& rules) {
  return {name,
          [samples, throws, rules] { return std::make_unique<CeilingChooser>(samples, throws, rules); }};
}

}  // namespace eval
