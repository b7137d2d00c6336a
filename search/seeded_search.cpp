/*
 * Rates random candidates for both spins on one network and returns the better spin's best, or the
 * fallback shot. The position planes are built once; each evaluate_shot call then fills in only
 * the candidate's own.
 */
#include "search/seeded_search.h"

#include <cstring>

SearchOutcome search_with(const float stones[kNumStones][2], int32_t shot_num, Network& network,
                          std::mt19937& rng, int32_t samples) {
  float local[kNumStones][2];
  std::memcpy(local, stones, sizeof(local));
  build_position_planes(local, network.input_);
  const bool keep_sign = (shot_num & 1) == 0;

  float best_score[2] = {-1000.0f, -1000.0f};
  float best_u[2] = {0.5f, 0.5f};
  float best_v[2] = {0.5f, 0.5f};
  bool found[2] = {false, false};
  for (int spin = 0; spin < 2; ++spin) {
    for (int32_t n = 0; n < samples; ++n) {
      // Separate statements fix the draw order; as call arguments, u and v could be drawn either
      // way round.
      const float u = uniform_from_output(static_cast<uint32_t>(rng()));
      const float v = uniform_from_output(static_cast<uint32_t>(rng()));
      const float s = evaluate_shot(network, u, v, spin, keep_sign);
      if (s > best_score[spin]) {
        best_score[spin] = s;
        best_u[spin] = u;
        best_v[spin] = v;
        found[spin] = true;
      }
    }
  }
  SearchOutcome out;
  // A kept candidate scores above -1000, so its spin beats an empty one; with both empty, the tie
  // gives spin 1, matching fallback_shot.
  out.spin = best_score[0] > best_score[1] ? 0 : 1;
  out.found = found[out.spin];
  if (out.found) {
    out.u = best_u[out.spin];
    out.v = best_v[out.spin];
    out.score = best_score[out.spin];
    // One more pass for the chosen candidate's outputs: cheaper than keeping
    // seven floats per improvement, and the same values.
    evaluate_shot(network, out.u, out.v, out.spin, keep_sign);
    std::memcpy(out.outputs, network.output_, sizeof(out.outputs));
    out.shot = velocity_of(out.u, out.v, out.spin);
  } else {
    out.u = out.v = 0.5f;
    out.shot = fallback_shot();
  }
  return out;
}
