/*
 * Ties a rater to one thread's scratch: the position goes in first, then candidates are rated
 * against it, either drawn and chosen by search_in_rounds or handed in by the caller. The
 * per-position part stays in the scratch between batches, so a scratch serves one position at a
 * time.
 */
#include "search/concurrent_search.h"

#include <algorithm>

#include "search/search_rounds.h"

SearchOutcome search_with(const CandidateRater& rater, RaterScratch& scratch,
                          const float stones[kNumStones][2], int32_t shot_num, int32_t samples,
                          std::mt19937& rng) {
  if (samples > 0) rater.set_position(stones, scratch);
  return search_in_rounds(shot_num, samples, rng,
                          [&](const Candidate* candidates, int32_t count, CandidateOutputs* outputs) {
                            rater.rate_batch(candidates, count, outputs, scratch);
                          });
}

void rate_candidates(const CandidateRater& rater, RaterScratch& scratch, const float stones[kNumStones][2],
                     const Candidate* candidates, size_t count, CandidateOutputs* outputs) {
  if (count == 0) return;
  rater.set_position(stones, scratch);
  constexpr size_t kChunk = 1 << 20;  // rate_batch counts in 32 bits
  // For a count of 2^20 + 5 this makes two calls, of 2^20 and 5 candidates, both on the position
  // set once above.
  for (size_t first = 0; first < count; first += kChunk) {
    const size_t n = std::min(kChunk, count - first);
    rater.rate_batch(candidates + first, static_cast<int32_t>(n), outputs + first, scratch);
  }
}

SearchOutcome search_with(const float stones[kNumStones][2], int32_t shot_num, Network& network, std::mt19937& rng,
                          int32_t samples) {
  const CandidateRater rater(network);
  RaterScratch scratch;
  return search_with(rater, scratch, stones, shot_num, samples, rng);
}
