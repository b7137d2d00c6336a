#pragma once

#include <cstdint>

#include "match/game_state.h"

// Clock ticks of 100 nanoseconds per millisecond and per microsecond.
constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kTicksPerUs = 10;
// Samples of the timed search at start-up.
constexpr int32_t kCalibrationSamples = 200;

// How fast one search sample (one candidate for each spin) runs.
struct Calibration {
  int32_t ms_per_sample = 100;
  int32_t us_per_sample = 100000;
};

// Whole milliseconds per sample of a calibration search that took `ticks`.
int32_t ms_per_sample_from_ticks(int64_t ticks);
// Whole microseconds per sample, at least 1.
int32_t us_per_sample_from_ticks(int64_t ticks);
Calibration calibration_from_ticks(int64_t ticks);

// The player's shots still to play in the match, plus 2, never below 1. An
// end at or past `last_end_` counts as the last one.
int32_t shots_divisor(const GameState& state);

// From this many whole milliseconds per sample on, truncating the
// calibration to milliseconds overspends by less than 5%; below it (1.9 ms
// counts as 1, a 90% overspend) the microsecond figure forms the budget.
constexpr int32_t kCoarseCalibrationMs = 20;

// Candidates per spin for a shot when `own_time_ms` remains: the time is
// spread over shots_divisor() shots and divided by the time per sample,
// whole milliseconds from kCoarseCalibrationMs on, microseconds below. At
// least 1.
int32_t samples_for_budget(int32_t own_time_ms, const GameState& state, const Calibration& calibration);

// The side sign after a GO: settled from `second_to_move_` only in end 0 at
// shots 0 and 1, otherwise `current_sign` stays.
int32_t settled_side_sign(const GameState& state, int32_t current_sign);
// GO token that holds the player's own time for a side sign: 1 for +1, 2
// otherwise (also while the sign is unsettled).
int32_t time_token_for_sign(int32_t side_sign);
