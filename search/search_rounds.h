#pragma once
// The search's draw-and-choose loop, apart from how a round of candidates
// is rated, so that one thread and several threads choose alike.
#include <cstdint>
#include <functional>
#include <random>

#include "search/concurrent_search.h"

// Rates candidates[0 .. count) into outputs[0 .. count).
using RateRound = std::function<void(const Candidate* candidates, int32_t count, CandidateOutputs* outputs)>;

// Candidates drawn per round: bounds the memory a search needs for any
// sample count. Any value gives the same choice.
constexpr int32_t kCandidatesPerRound = 256;

// Draws the candidates in the search's order, has `rate` rate them round by
// round and keeps the best as search_with describes.
SearchOutcome search_in_rounds(int32_t shot_num, int32_t samples, std::mt19937& rng, const RateRound& rate);
