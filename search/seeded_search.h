#pragma once
// The player's search with a caller's generator, for tools that search many
// positions, several threads at once (one Network per thread).
#include <cstdint>
#include <random>

#include "forward_cnn/network.h"
#include "search/input_planes.h"
#include "search/shot_search.h"

struct SearchOutcome {
  BestShot shot;   // what the player would reply
  float u = 0.5f;  // the chosen candidate (the fallback's when none was kept)
  float v = 0.5f;
  int spin = 1;
  float score = -1000.0f;  // its rating, from the thrower's side
  float outputs[7] = {};   // its seven network outputs
  bool found = false;      // false: no candidate kept, the fallback shot stands
};

// Same draws and choice as search_shot (u then v per candidate, spin 0 then
// spin 1, the first strictly best kept, a tie between spins to spin 1), from
// `rng`. init_ring_planes must have run once before.
SearchOutcome search_with(const float stones[kNumStones][2], int32_t shot_num, Network& network,
                          std::mt19937& rng, int32_t samples);
