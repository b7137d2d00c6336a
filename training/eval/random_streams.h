#pragma once
// Every random number of a per-shot test comes from a generator derived from
// (seed, position index, purpose, draw), so a result never depends on which
// thread handled a position or on what other choosers drew.
#include <cstdint>
#include <random>

namespace eval {

enum class Stream : uint32_t {
  kCandidates = 1,       // the network's and the ceiling's candidate draws
  kHeuristicChoice,      // the heuristic chooser's own noisy trials
  kRandomChoice,         // the random chooser's candidate
  kThrowNoise,           // noise of the evaluated shot, per draw
  kContinuationChoice,   // the continuation's choices, per draw
  kContinuationNoise,    // the continuation's throwing noise, per draw
  kCeilingNoise,         // the ceiling's rating throws, per throw
  kCeilingContinuation,  // the ceiling's rating continuations, per throw
};

class PositionStreams {
 public:
  PositionStreams(uint64_t seed, uint32_t position) : seed_(seed), position_(position) {}
  std::mt19937 make(Stream purpose, uint32_t draw = 0) const;
  // One 32-bit seed from the same derivation, for objects seeded by a number.
  uint32_t seed_for(Stream purpose, uint32_t draw = 0) const { return make(purpose, draw)(); }
  uint32_t position() const { return position_; }

 private:
  uint64_t seed_;
  uint32_t position_;
};

}  // namespace eval
