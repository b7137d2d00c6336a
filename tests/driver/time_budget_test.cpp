#include "driver/time_budget.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

GameState match_at(int32_t shot_num, int32_t cur_end, int32_t last_end) {
  GameState state;
  state.shot_num_ = shot_num;
  state.cur_end_ = cur_end;
  state.last_end_ = last_end;
  return state;
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(ShotsDivisorTest, CountsShotsStillToPlay) {
  struct Case {
    int32_t shot_num, cur_end, last_end, divisor;
  };
  const Case cases[] = {{0, 0, 10, 82},
                        {15, 9, 10, 3},
                        {2, 0, 10, 81},
                        {3, 0, 10, 81},  // halving: 3 plays like 2
                        {0, 9, 10, 10},
                        // At or past the last end the current end counts as the last one.
                        {4, 10, 10, 8},
                        {15, 10, 10, 3},
                        {0, 12, 10, 10},
                        // Values no server sends still give a usable divisor.
                        {kMax, 0, 1, 1},
                        {0, kMin, kMax, kMax},
                        {kMin, 0, 0, 1073741834},
                        {15, 0, 0, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(shots_divisor(match_at(c.shot_num, c.cur_end, c.last_end)), c.divisor)
        << "shot " << c.shot_num << " end " << c.cur_end << " last " << c.last_end;
  }
}

TEST(SamplesForBudgetTest, SpreadsOwnTimeOverRemainingShots) {
  struct Case {
    int32_t own_time, shot_num, cur_end, last_end, ms_per_sample, us_per_sample, samples;
  };
  const Case cases[] = {{246000, 0, 0, 10, 6, 6000, 500},
                        {246000, 0, 0, 10, 7, 7000, 428},
                        // A fast engine: the microsecond figure forms the budget (3000 ms / 250 us).
                        {246000, 0, 0, 10, 0, 250, 12000},
                        {246000, 0, 0, 10, 0, 1, 3000000},
                        // Too little, no or negative time: still one candidate per spin.
                        {100, 0, 0, 10, 6, 6000, 1},
                        {0, 0, 0, 10, 6, 6000, 1},
                        {-5000, 0, 0, 10, 6, 6000, 1},
                        {-5000, 0, 0, 10, 0, 100, 1},
                        // An extra end is budgeted as the last end: 30000 / 10 / 1.
                        {30000, 0, 10, 10, 1, 1000, 3000},
                        // No overflow for the largest time on the fastest engine.
                        {kMax, 0, 0, 1, 0, 1, kMax}};
  for (const Case& c : cases) {
    const Calibration calibration{c.ms_per_sample, c.us_per_sample};
    EXPECT_EQ(samples_for_budget(c.own_time, match_at(c.shot_num, c.cur_end, c.last_end), calibration),
              c.samples)
        << "own time " << c.own_time << " ms/sample " << c.ms_per_sample;
  }
}

TEST(SamplesForBudgetTest, HoldsTheShareAtEveryEngineSpeed) {
  // 3000 ms per shot (246000 ms over 82 shots); a calibration of 200 samples.
  struct Case {
    double ms_per_sample;
    int32_t samples;
  };
  const Case cases[] = {{0.4, 7500},   // 0 whole ms: 3000000 us / 400 us
                        {1.9, 1578},   // 1 whole ms would give 3000 samples, 5700 ms
                        {25.0, 120}};  // coarse enough: 3000 ms / 25 ms as specified
  for (const Case& c : cases) {
    const int64_t ticks = static_cast<int64_t>(c.ms_per_sample * kCalibrationSamples * kTicksPerMs);
    const int32_t samples = samples_for_budget(246000, match_at(0, 0, 10), calibration_from_ticks(ticks));
    EXPECT_EQ(samples, c.samples) << c.ms_per_sample;
    EXPECT_LE(samples * c.ms_per_sample, 3000.0 * 1.1) << c.ms_per_sample;
  }
}

TEST(CalibrationTest, TurnsTicksIntoTimePerSample) {
  struct Case {
    int64_t ticks;
    int32_t ms, us;
  };
  const Case cases[] = {{13990000, 6, 6995}, {20000000, 10, 10000},         {1999999, 0, 999}, {2000, 0, 1},
                        {0, 0, 1},           {int64_t{1} << 60, kMax, kMax}};
  for (const Case& c : cases) {
    const Calibration calibration = calibration_from_ticks(c.ticks);
    EXPECT_EQ(calibration.ms_per_sample, c.ms) << c.ticks;
    EXPECT_EQ(calibration.us_per_sample, c.us) << c.ticks;
  }
}

TEST(SideSignTest, SettledOnlyAtFirstShotsOfFirstEnd) {
  struct Case {
    int32_t cur_end, shot_num;
    bool second_to_move;
    int32_t sign_before, sign_after, token;
  };
  const Case cases[] = {{0, 0, false, 0, 1, 1},  {0, 1, true, 0, -1, 2}, {0, 1, true, 1, -1, 2},
                        {0, 0, false, -1, 1, 1}, {0, 2, true, 1, 1, 1},  {3, 0, false, -1, -1, 2},
                        {3, 5, false, 0, 0, 2},  {1, 0, true, 1, 1, 1},  {0, -1, true, 1, -1, 2}};
  for (const Case& c : cases) {
    GameState state = match_at(c.shot_num, c.cur_end, 10);
    state.second_to_move_ = c.second_to_move;
    const int32_t sign = settled_side_sign(state, c.sign_before);
    EXPECT_EQ(sign, c.sign_after) << "end " << c.cur_end << " shot " << c.shot_num;
    EXPECT_EQ(time_token_for_sign(sign), c.token) << "end " << c.cur_end << " shot " << c.shot_num;
  }
}

}  // namespace
