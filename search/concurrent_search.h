#pragma once
// Searching and rating from many threads at once with ONE loaded Network.
//
//   Network network;                          // loaded once
//   const CandidateRater rater(network);      // built once, then read only
//   // in each thread:
//   RaterScratch scratch;                     // one per thread, reused
//   std::mt19937 rng(seed);                   // the thread's own generator
//   SearchOutcome best = search_with(rater, scratch, stones, shot_num, samples, rng);
//   rate_candidates(rater, scratch, stones, candidates, count, outputs);
//
// Thread safety: the Network and the CandidateRater are only read, so any
// number of threads may call these functions at once as long as each passes
// its own RaterScratch and its own generator. Nothing may load the network
// again while a rater built on it is in use. init_ring_planes() must have run
// once before the first call (it writes the house planes that all read).
//
// The player's own search (SearchThreads, the driver) runs through the same
// code with the program's random_engine.
#include <cstddef>
#include <cstdint>
#include <random>

#include "search/candidate_rater.h"
#include "search/input_planes.h"
#include "search/shot_search.h"

struct SearchOutcome {
  BestShot shot;   // what the player replies
  float u = 0.5f;  // the chosen candidate (the fallback's when none was kept)
  float v = 0.5f;
  int spin = 1;
  float rating = -1000.0f;     // its rating, from the side of the shot to play
  CandidateOutputs outputs{};  // its seven network outputs
  bool found = false;          // false: no candidate was kept, the fallback shot stands
};

// The player's search: `samples` candidates per spin, spin 0 first, each
// drawn as u then v from `rng` (uniform_from_output of one output each);
// the first strictly best of each spin is kept, and a tie between the spins
// goes to spin 1. Draws 4 * samples outputs (none for samples <= 0).
SearchOutcome search_with(const CandidateRater& rater, RaterScratch& scratch,
                          const float stones[kNumStones][2], int32_t shot_num, int32_t samples,
                          std::mt19937& rng);

// The seven outputs of each of `count` candidates on one position:
// outputs[i] belongs to candidates[i]. The same values as a search gives.
void rate_candidates(const CandidateRater& rater, RaterScratch& scratch, const float stones[kNumStones][2],
                     const Candidate* candidates, size_t count, CandidateOutputs* outputs);

// The same search for a caller that owns `network` alone (one per thread):
// builds a rater and scratch for this one search.
SearchOutcome search_with(const float stones[kNumStones][2], int32_t shot_num, Network& network, std::mt19937& rng,
                          int32_t samples);
