#pragma once
// Every position of a per-shot test, one JSON object a line: its stones and,
// per chooser, the shot it chose, its prediction and the thrower's end score
// on each noisy throw, so that a user can see where one chooser loses to
// another.
#include <ostream>
#include <vector>

#include "sim/simulator.h"
#include "training/eval/per_shot_test.h"

namespace eval {

void write_detail(std::ostream& out, const std::vector<sim::Position>& positions, const TestResult& result);

}  // namespace eval
