#pragma once
// The per-shot strength test: each chooser picks a shot for every position,
// the shot is thrown on the same noise draws for all choosers and the end is
// finished by the same continuation, so choosers differ only in their shots.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/simulator.h"
#include "training/eval/choosers.h"
#include "training/eval/continuation.h"

namespace eval {

struct TestSetup {
  int shot_num = 15;
  int draws = 8;  // noisy throws of each chosen shot
  ThrowRules rules;
  uint64_t seed = 1;
  int threads = 1;
};

struct ChooserOutcome {
  std::vector<Choice> choices;    // one per position
  std::vector<sim::Shot> thrown;  // per position and draw, position-major
  std::vector<int> scores;        // end score for the thrower, same order
};

struct TestResult {
  int positions = 0;
  int draws = 0;
  std::vector<std::string> names;
  std::vector<ChooserOutcome> outcomes;  // in the order of the choosers
};

// Runs the test on `threads` threads; the result is the same for any count.
// `continuation` may be empty when shot_num is 15. Rethrows the first
// exception a thread raised (a network file that vanished, say).
TestResult run_per_shot_test(const std::vector<sim::Position>& positions,
                             const std::vector<ChooserSpec>& choosers,
                             const ContinuationFactory& continuation, const TestSetup& setup);

}  // namespace eval
