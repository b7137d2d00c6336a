#pragma once
// Who finishes the end after the evaluated shot: the same player for every
// chooser, with the same randomness for each (position, draw).
#include <functional>
#include <memory>
#include <string>

#include "sim/simulator.h"
#include "training/eval/eval_shots.h"
#include "training/eval/random_streams.h"

namespace eval {

// One instance per thread.
class Continuation {
 public:
  virtual ~Continuation() = default;
  // Plays shots `next_shot`..15 from `position` for both sides and returns
  // the position at the end of the end.
  virtual sim::Position finish(const sim::Position& position, int next_shot, const PositionStreams& streams,
                               uint32_t draw) = 0;
};

using ContinuationFactory = std::function<std::unique_ptr<Continuation>()>;

ContinuationFactory heuristic_continuation(const ThrowRules& rules);
// The player's search with the set in `dir` (the network of each shot from
// `first_shot` on), `samples` candidates per spin.
ContinuationFactory network_continuation(const std::string& dir, int first_shot, int samples,
                                         const ThrowRules& rules);
// A match against the heuristic: the side that threw shot `first_shot` - 1
// plays on with the set in `dir`, the other side with the heuristic. The
// heuristic is seeded as in `heuristic_continuation`, so that when only the
// other side's shots remain the end finishes exactly as there.
ContinuationFactory against_heuristic_continuation(const std::string& dir, int first_shot, int samples,
                                                   const ThrowRules& rules);

}  // namespace eval
