/*
 * Draws candidates from the generator, passes them to the rating callback in rounds and keeps a
 * running best for each spin, then picks between the two. Drawing and choosing stay on the calling
 * thread and in draw order, so the result does not depend on how the callback shares out its work.
 */
#include "search/search_rounds.h"

#include <algorithm>
#include <vector>

SearchOutcome search_in_rounds(int32_t shot_num, int32_t samples, std::mt19937& rng, const RateRound& rate) {
  const bool keep_sign = (shot_num & 1) == 0;
  float best_rating[2] = {-1000.0f, -1000.0f};
  Candidate best[2] = {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 1}};
  CandidateOutputs best_outputs[2] = {};
  bool found[2] = {false, false};

  const int32_t round_size = std::min(kCandidatesPerRound, std::max(samples, 1));
  std::vector<Candidate> candidates(static_cast<size_t>(round_size));
  std::vector<CandidateOutputs> outputs(static_cast<size_t>(round_size));
  for (int spin = 0; spin < 2; ++spin) {
    for (int32_t done = 0; done < samples;) {
      // 600 samples make rounds of 256, 256 and 88.
      const int32_t count = std::min(round_size, samples - done);
      for (int32_t i = 0; i < count; ++i) {
        // Separate statements fix the order of the draws: u takes the first output, v the second.
        const float u = uniform_from_output(static_cast<uint32_t>(rng()));
        const float v = uniform_from_output(static_cast<uint32_t>(rng()));
        candidates[i] = {u, v, spin};
      }
      rate(candidates.data(), count, outputs.data());
      for (int32_t i = 0; i < count; ++i) {
        const float s = rating_of(outputs[i].data(), keep_sign);
        if (s > best_rating[spin]) {  // strict: the first of equal ratings stays, NaN never wins
          best_rating[spin] = s;
          best[spin] = candidates[i];
          best_outputs[spin] = outputs[i];
          found[spin] = true;
        }
      }
      done += count;
    }
  }

  SearchOutcome outcome;
  outcome.spin = best_rating[0] > best_rating[1] ? 0 : 1;  // a tie goes to spin 1
  // If either spin kept a candidate, its rating is above -1000 and the chosen spin is one that has
  // a candidate; false therefore means neither did.
  outcome.found = found[outcome.spin];
  if (outcome.found) {
    outcome.u = best[outcome.spin].u;
    outcome.v = best[outcome.spin].v;
    outcome.rating = best_rating[outcome.spin];
    outcome.outputs = best_outputs[outcome.spin];
    outcome.shot = velocity_of(outcome.u, outcome.v, outcome.spin);
  } else {
    outcome.shot = fallback_shot();
  }
  return outcome;
}
