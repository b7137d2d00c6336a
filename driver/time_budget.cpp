/*
 * Converts the duration of the start-up search into a cost per sample, then divides one shot's
 * share of the remaining clock by that cost. Two further helpers settle the side sign and turn it
 * into the number of the token that holds the player's time.
 */
#include "driver/time_budget.h"

#include <algorithm>
#include <limits>

namespace {

int32_t clamp_to_int32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t ms_per_sample_from_ticks(int64_t ticks) {
  return clamp_to_int32((ticks / kTicksPerMs) / kCalibrationSamples);
}

int32_t us_per_sample_from_ticks(int64_t ticks) {
  return std::max<int32_t>(1, clamp_to_int32((ticks / kTicksPerUs) / kCalibrationSamples));
}

Calibration calibration_from_ticks(int64_t ticks) {
  return Calibration{ms_per_sample_from_ticks(ticks), us_per_sample_from_ticks(ticks)};
}

int32_t shots_divisor(const GameState& state) {
  // 64-bit throughout: the fields are whatever the server sent.
  const int64_t ends_to_play =
      std::max<int64_t>(1, static_cast<int64_t>(state.last_end_) - static_cast<int64_t>(state.cur_end_));
  // With last_end_ 8, end 0 at shot 0 gives 8 * 8 - 0 + 2 = 66, and end 7 at shot 15 gives 8 - 7 +
  // 2 = 3.
  const int64_t divisor = ends_to_play * 8 - state.shot_num_ / 2 + 2;
  return static_cast<int32_t>(std::clamp<int64_t>(divisor, 1, std::numeric_limits<int32_t>::max()));
}

int32_t samples_for_budget(int32_t own_time_ms, const GameState& state, const Calibration& calibration) {
  const int32_t share_ms = own_time_ms / shots_divisor(state);
  int64_t samples;
  if (calibration.ms_per_sample >= kCoarseCalibrationMs) {
    samples = share_ms / calibration.ms_per_sample;
  } else {
    // At 1900 microseconds a 1000 ms share buys 526 samples, where the truncated 1 ms would buy
    // 1000.
    samples = static_cast<int64_t>(share_ms) * 1000 / std::max<int32_t>(1, calibration.us_per_sample);
  }
  // A spent or negative clock gives zero or less, which becomes 1 here.
  return static_cast<int32_t>(std::clamp<int64_t>(samples, 1, std::numeric_limits<int32_t>::max()));
}

int32_t settled_side_sign(const GameState& state, int32_t current_sign) {
  if (state.cur_end_ == 0 && state.shot_num_ < 2) return state.second_to_move_ ? -1 : 1;
  return current_sign;
}

int32_t time_token_for_sign(int32_t side_sign) { return side_sign == 1 ? 1 : 2; }
