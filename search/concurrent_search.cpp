#include "search/concurrent_search.h"

#include "search/search_rounds.h"

SearchOutcome search_with(const CandidateRater& rater, RaterScratch& scratch,
                          const float stones[kNumStones][2], int32_t shot_num, int32_t samples,
                          std::mt19937& rng) {
  if (samples > 0) rater.set_position(stones, scratch);
  return search_in_rounds(shot_num, samples, rng,
                          [&](const Candidate* candidates, int32_t count, CandidateOutputs* outputs) {
                            for (int32_t i = 0; i < count; ++i)
                              outputs[i] = rater.rate(candidates[i], scratch);
                          });
}

void rate_candidates(const CandidateRater& rater, RaterScratch& scratch, const float stones[kNumStones][2],
                     const Candidate* candidates, size_t count, CandidateOutputs* outputs) {
  if (count == 0) return;
  rater.set_position(stones, scratch);
  for (size_t i = 0; i < count; ++i) outputs[i] = rater.rate(candidates[i], scratch);
}

SearchOutcome search_with(const float stones[kNumStones][2], int32_t shot_num, Network& network, std::mt19937& rng,
                          int32_t samples) {
  const CandidateRater rater(network);
  RaterScratch scratch;
  return search_with(rater, scratch, stones, shot_num, samples, rng);
}
