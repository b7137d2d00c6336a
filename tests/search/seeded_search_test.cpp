// search_with, the search with a caller's generator, against the player's
// search_shot on the program's generator seeded the same.
#include "search/concurrent_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

#include "search/input_planes.h"
#include "tests/search/test_networks.h"

namespace {

struct SeededCase {
  const char* name;
  uint32_t seed;
  int32_t shot_num;
  int32_t samples;
  OutputFunction outputs;
};
void PrintTo(const SeededCase& c, std::ostream* os) { *os << c.name; }

// Reads just the shot planes, so the rating does not depend on the stones and a candidate can be
// rated again later without rebuilding the position.
Outputs smooth(const float* planes) {
  const float u = plane_value(planes, 6), v = plane_value(planes, 10), spin = plane_value(planes, 14);
  return {(1 - u) * spin, 0, v, 0, 0, u * v, u * (1 - v)};
}

// Few distinct ratings, so that ties within and between spins decide.
Outputs coarse(const float* planes) {
  const float u = plane_value(planes, 6), v = plane_value(planes, 10);
  // v is cut to thirds and u to quarters: v = 0.5 gives 1/3 and u = 0.6 gives 0.5, so many
  // candidates share a rating.
  return {0, 0, 0, 0, 0, std::floor(3 * v) / 3, std::floor(4 * u) / 4};
}

// Spin 1 rates NaN and is never kept.
Outputs nan_for_spin1(const float* planes) {
  Outputs o = smooth(planes);
  // Output 3 has weight zero in the rating, but zero times NaN is still NaN, and a NaN rating
  // compares greater than nothing.
  if (plane_value(planes, 14) == 1.0f) o[3] = std::numeric_limits<float>::quiet_NaN();
  return o;
}

class SeededSearch : public ::testing::TestWithParam<SeededCase> {
 protected:
  // Runs once before the first case, since building a position copies the ring table.
  static void SetUpTestSuite() { init_ring_planes(); }
};

TEST_P(SeededSearch, ChoosesWhatSearchShotChoosesFromTheSameSeed) {
  const SeededCase& c = GetParam();
  GameState state;
  state.shot_num_ = c.shot_num;
  const float stones[4][2] = {{2.375f, 4.88f}, {2.0f, 5.5f}, {3.1f, 7.9f}, {1.4f, 4.1f}};
  std::memcpy(state.stones_, stones, sizeof(stones));

  int calls = 0;
  auto network = function_network(c.outputs, &calls);
  // search_shot draws from this global generator, so it is seeded here while search_with gets its
  // own copy of the same sequence below.
  random_engine.seed(c.seed);
  BestShot expected{};
  search_shot(&state, *network, &expected, c.samples);

  std::mt19937 rng(c.seed);
  const SearchOutcome out = search_with(state.stones_, c.shot_num, *network, rng, c.samples);
  EXPECT_EQ(out.shot.vx, expected.vx);
  EXPECT_EQ(out.shot.vy, expected.vy);
  EXPECT_EQ(out.shot.spin, expected.spin);
  // Compares the next output of both generators, which also advances them.
  EXPECT_EQ(rng(), random_engine()) << "both took the same number of draws";

  ASSERT_EQ(out.found, c.samples > 0);
  // Without samples there is no candidate to rate again; the comparisons above have already
  // covered the fallback shot.
  if (!out.found) return;
  // The reported rating and outputs are the chosen candidate's.
  const float rating = evaluate_shot(*network, out.u, out.v, out.spin, c.shot_num % 2 == 0);
  EXPECT_EQ(out.rating, rating);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(out.outputs[k], network->output_[k]) << "output " << k;
  // Ties the reported u and v to the velocities, so they cannot belong to a different candidate
  // than the shot.
  const BestShot chosen = velocity_of(out.u, out.v, out.spin);
  EXPECT_EQ(chosen.vx, expected.vx);
  EXPECT_EQ(chosen.vy, expected.vy);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeededSearch,
                         ::testing::Values(SeededCase{"NoSamples", 1, 15, 0, smooth},
                                           SeededCase{"OneSampleEvenShot", 2, 4, 1, smooth},
                                           SeededCase{"OddShot", 3, 15, 40, smooth},
                                           SeededCase{"TiesEvenShot", 4, 0, 60, coarse},
                                           SeededCase{"TiesOddShot", 5, 7, 60, coarse},
                                           SeededCase{"NaNSpinNeverKept", 6, 10, 30, nan_for_spin1}),
                         [](const ::testing::TestParamInfo<SeededCase>& info) { return info.param.name; });

}  // namespace
