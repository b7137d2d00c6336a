#pragma once
// The players of a per-shot test: each picks one shot for a position.
#include <functional>
#include <memory>
#include <string>

#include "sim/simulator.h"
#include "training/eval/eval_shots.h"
#include "training/eval/random_streams.h"

namespace eval {

struct Choice {
  sim::Shot shot;
  bool rated = false;      // whether the chooser predicted the shot's value
  double predicted = 0.0;  // that prediction, in points from the thrower's side
};

// One instance per thread; a choice depends only on its arguments.
class Chooser {
 public:
  virtual ~Chooser() = default;
  virtual Choice choose(const sim::Position& before, int shot_num, const PositionStreams& streams) = 0;
};

using ChooserFactory = std::function<std::unique_ptr<Chooser>()>;

struct ChooserSpec {
  std::string name;
  ChooserFactory make;
};

// The player's search: `samples` candidates per spin rated by the network in
// `path`; predicts the expected score its chosen candidate's outputs give.
ChooserSpec network_chooser(const std::string& name, const std::string& path, int samples);
// The heuristic baseline, as curling-heuristic plays.
ChooserSpec heuristic_chooser(const std::string& name = "heuristic");
// One uniform candidate from the search's window.
ChooserSpec random_chooser();
// The network's random-candidate search (the same candidates at the same
// sample count), each candidate rated instead by the mean end score of
// `throws` noisy throws: the end's score at once for shot 15, after the
// heuristic plays out the end for earlier shots. Every candidate is rated on
// the same noise draws, none of them the test's own.
ChooserSpec ceiling_chooser(const std::string& name, int samples, int throws, const ThrowRules& rules);

}  // namespace eval
