/*
 * Checks the shot search from the bottom up: rating one candidate, mapping it to a velocity,
 * drawing uniform numbers, and the whole search that combines them. The network is replaced by a
 * plain function of the input planes, which makes the best candidate predictable. Tests seed the
 * global generator and replay its sequence in a second one to learn which candidates the search
 * will draw. Seeding therefore has to come just before the search, and expected values are mostly
 * compared exactly.
 */
#include "search/shot_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>

#include "search/input_planes.h"
#include "tests/search/plane_test_util.h"
#include "tests/search/test_networks.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// %f prints six decimals, so the float nearest to -30.2 appears as -30.200001.
std::string reply(const BestShot& shot) {
  char text[64];
  std::snprintf(text, sizeof text, "BESTSHOT %f %f %d", shot.vx, shot.vy, shot.spin);
  return text;
}

// Output k counts with weight k - 3 and the sum is divided by 7. PositiveSide: (0.5 * 1 + 0.25 *
// 2) / 7 = 1/7. BestForEven: 3/7, about 0.4286.
struct RatingCase {
  const char* name;
  Outputs outputs;
  float even;  // rating for an even shot number; odd is its negation
};
void PrintTo(const RatingCase& c, std::ostream* os) { *os << c.name; }

class Rating : public ::testing::TestWithParam<RatingCase> {};

TEST_P(Rating, WeightsOutputsAndTurnsTheSignForOddShots) {
  const RatingCase& c = GetParam();
  int calls = 0;
  auto network = function_network([&](const float*) { return c.outputs; }, &calls);
  const float even = evaluate_shot(*network, 0.5f, 0.5f, 0, true);
  const float odd = evaluate_shot(*network, 0.5f, 0.5f, 0, false);
  // Each rating runs the network exactly once.
  EXPECT_EQ(calls, 2);
  // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
  if (std::isnan(c.even)) {
    EXPECT_TRUE(std::isnan(even));
    EXPECT_TRUE(std::isnan(odd));
  } else {
    EXPECT_EQ(even, c.even);
    // An expected zero passes with either sign, as -0.0 equals 0.0.
    EXPECT_EQ(odd, -c.even);
  }
}

// In LeftToRightRounding the sum reaches -3e8, where neighbouring floats are 32 apart, so adding 1
// changes nothing and the last term brings it to 0. Infinity times the zero weight is NaN, which
// is why that case expects NaN and not infinity.
INSTANTIATE_TEST_SUITE_P(
    Outputs, Rating,
    ::testing::Values(RatingCase{"BestForEven", {0, 0, 0, 0, 0, 0, 1}, 0.42857143f},
                      RatingCase{"BestForOdd", {1, 0, 0, 0, 0, 0, 0}, -0.42857143f},
                      RatingCase{"MiddleOutcome", {0, 0, 0, 1, 0, 0, 0}, 0.0f},
                      RatingCase{"AllWeights", {1, 1, 1, 1, 1, 1, 1}, 0.0f},
                      RatingCase{"PositiveSide", {0, 0, 0, 0, 0.5f, 0.25f, 0}, 1.0f / 7.0f},
                      // Summed left to right: the 1 vanishes against 3e8 before
                      // the last term cancels it.
                      RatingCase{"LeftToRightRounding", {1e8f, 0, 0, 0, 1, 0, 1e8f}, 0.0f},
                      RatingCase{"NaNInZeroWeightTerm", {0, 0, 0, kNaN, 0, 0, 1}, kNaN},
                      RatingCase{"InfinityInZeroWeightTerm", {0, 0, 0, kInf, 0, 0, 1}, kNaN}),
    [](const ::testing::TestParamInfo<RatingCase>& info) { return std::string(info.param.name); });

TEST(Rating, WritesTheCandidateIntoTheShotPlanesAndLeavesThePositionPlanes) {
  init_ring_planes();
  int calls = 0;
  float seen[3] = {};
  auto network = function_network(
      [&](const float* in) {
        // Records what the network is given at the moment it runs: the u, v and spin planes.
        seen[0] = plane_value(in, 6), seen[1] = plane_value(in, 10), seen[2] = plane_value(in, 14);
        return Outputs{};
      },
      &calls);
  // A value that neither stones nor rings produce, so any rewriting of the position planes during
  // a rating would show. A search can then build them once and rate many candidates.
  std::fill(network->input_, network->input_ + 6 * kPlaneFloats, 0.75f);
  evaluate_shot(*network, 0.125f, 0.875f, 1, true);
  EXPECT_EQ(seen[0], 0.125f);
  EXPECT_EQ(seen[1], 0.875f);
  EXPECT_EQ(seen[2], 1.0f);
  for (int p = 0; p < 6; ++p) EXPECT_TRUE(plane_is(network->input_ + p * kPlaneFloats, 0.75f)) << p;
}

struct VelocityCase {
  float u, v;
  float vx, vy;
  const char* printed;  // reply for spin 1
};
void PrintTo(const VelocityCase& c, std::ostream* os) { *os << "u " << c.u << " v " << c.v; }

class Velocity : public ::testing::TestWithParam<VelocityCase> {};

// The mapping is vx = 6.2u - 3.1 and vy = 7v - 33.7, so u = v = 0.5 gives 0 and -30.2. Both the
// exact floats and the printed reply are checked, since the text rounds away small differences.
TEST_P(Velocity, MapsTheUnitSquareOntoTheShotWindow) {
  const VelocityCase& c = GetParam();
  const BestShot shot = velocity_of(c.u, c.v, 1);
  EXPECT_EQ(shot.vx, c.vx);
  EXPECT_EQ(shot.vy, c.vy);
  EXPECT_EQ(shot.spin, 1);
  EXPECT_EQ(reply(shot), c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Corners, Velocity,
    ::testing::Values(VelocityCase{0.5f, 0.5f, 0.0f, -30.2000008f, "BESTSHOT 0.000000 -30.200001 1"},
                      VelocityCase{0.0f, 0.0f, -3.0999999f, -33.7000008f, "BESTSHOT -3.100000 -33.700001 1"},
                      VelocityCase{1.0f, 1.0f, 3.0999999f, -26.7000008f, "BESTSHOT 3.100000 -26.700001 1"}));

// The result is the output converted to float, divided by 2^32. Just below 2^32 floats are 256
// apart, so 4294967167 goes down to 2^32 - 256, while outputs from 4294967168 up become 2^32 and
// give exactly 1.0. The range thus includes both 0 and 1.
TEST(Uniform, ConvertsOneGeneratorOutputRoundingToNearest) {
  const struct {
    uint32_t r;
    float u;
  } cases[] = {
      {0u, 0.0f},
      {1u, 1.0f / 4294967296.0f},
      {2147483648u, 0.5f},
      {4294967040u, 0.99999994f},
      {4294967167u, 0.99999994f},
      {4294967168u, 1.0f},  // tie, rounded to even: 2^32
      {4294967295u, 1.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(uniform_from_output(c.r), c.u) << c.r;
}

TEST(Uniform, NextUniformTakesOneOutputOfTheProgramGenerator) {
  random_engine.seed(1234u);
  std::mt19937 replay(1234u);
  for (int n = 0; n < 100; ++n) ASSERT_EQ(next_uniform(), uniform_from_output(replay()));
  // Equal generator states mean that the 100 calls took exactly 100 outputs.
  EXPECT_EQ(random_engine, replay);
}

TEST(Seeding, SeedsFromOneDeviceValueAndMovesTheGenerator) {
  random_engine.seed(5489u);
  const std::mt19937 before = random_engine;
  seed_random_engine();
  EXPECT_NE(random_engine, before);  // fails only if the device returns 5489
}

// A realistic position: a few stones in and around the house.
GameState position(int32_t shot_num) {
  GameState state;
  state.shot_num_ = shot_num;
  const float stones[][2] = {{2.3f, 4.9f}, {2.6f, 5.6f}, {1.9f, 4.2f}, {2.4f, 7.0f}, {3.1f, 3.8f}};
  for (int k = 0; k < 5; ++k) state.stones_[k][0] = stones[k][0], state.stones_[k][1] = stones[k][1];
  return state;
}

// Each sample gives one candidate per spin, and each candidate takes two outputs, u and v. With 37
// samples that is 148 outputs and 74 network runs.
TEST(Search, DrawsFourOutputsPerSampleAndRunsTheNetworkTwicePerSample) {
  for (int32_t samples : {-5, 0, 1, 2, 37}) {
    int calls = 0;
    auto network = function_network(
        [](const float* in) { return Outputs{0, 0, 0, 0, 0, 0, plane_value(in, 6)}; }, &calls);
    random_engine.seed(99u);
    std::mt19937 expected(99u);
    // The check for a positive count is needed because the product is unsigned: -5 would turn into
    // a huge number of outputs to skip.
    expected.discard(samples > 0 ? 4ull * samples : 0);
    const GameState state = position(2);
    BestShot shot;
    search_shot(&state, *network, &shot, samples);
    EXPECT_EQ(random_engine, expected) << samples;
    EXPECT_EQ(calls, samples > 0 ? 2 * samples : 0) << samples;
  }
}

// Replays the generator: the (u, v) pairs a search with `samples` draws, spin
// 0's first.
std::vector<std::pair<float, float>> drawn_pairs(uint32_t seed, int samples) {
  // Entries 0 to samples - 1 belong to spin 0 and the next `samples` entries to spin 1. Within a
  // pair u is drawn before v, and changing either order would pair the wrong numbers.
  std::mt19937 replay(seed);
  std::vector<std::pair<float, float>> pairs;
  for (int n = 0; n < 2 * samples; ++n) {
    const float u = uniform_from_output(replay());
    const float v = uniform_from_output(replay());
    pairs.push_back({u, v});
  }
  return pairs;
}

void expect_shot(const BestShot& shot, const BestShot& expected) {
  EXPECT_EQ(shot.vx, expected.vx);
  EXPECT_EQ(shot.vy, expected.vy);
  EXPECT_EQ(shot.spin, expected.spin);
}

TEST(Search, EqualScoresKeepTheFirstCandidateAndTiesGoToSpinOne) {
  int calls = 0;
  auto network = function_network([](const float*) { return Outputs{0, 0, 0, 0, 0, 0, 0.5f}; }, &calls);
  const int samples = 4;
  random_engine.seed(2024u);
  const auto pairs = drawn_pairs(2024u, samples);
  const GameState state = position(0);
  BestShot shot;
  search_shot(&state, *network, &shot, samples);
  // All eight candidates rate the same. Each spin keeps its first, pairs[0] and pairs[4], and the
  // tie between them goes to spin 1, hence pairs[4].
  expect_shot(shot, velocity_of(pairs[samples].first, pairs[samples].second, 1));
}

// A network whose rating is the larger the closer (u, v) lies to a target,
// plus a bonus for spin 1: the search must find the best drawn candidate.
struct TargetCase {
  const char* name;
  int32_t shot_num;
  int slot;  // output that carries the closeness: 6 is best for even shots, 0 for odd
  float spin_bonus;
  float target_u, target_v;
  int expected_spin;
};
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class TargetSearch : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetSearch, PicksTheDrawnCandidateNearestTheTarget) {
  const TargetCase& c = GetParam();
  // Zero at the target and negative elsewhere, before the bonus. Slot 6 has weight 3 for even
  // shots, and slot 0 has weight -3 with the sign turned for odd shots, so in both cases the
  // rating is 3/7 of this value and has its maximum at the same candidate.
  auto closeness = [&c](float u, float v, float spin) {
    const float du = u - c.target_u, dv = v - c.target_v;
    return -(du * du + dv * dv) + c.spin_bonus * spin;
  };
  int calls = 0;
  auto network = function_network(
      [&](const float* in) {
        Outputs o{};
        o[c.slot] = closeness(plane_value(in, 6), plane_value(in, 10), plane_value(in, 14));
        return o;
      },
      &calls);

  const int samples = 300;
  const uint32_t seed = 77u;
  const auto pairs = drawn_pairs(seed, samples);
  size_t best = 0;
  // Finds the expected winner independently of the search, from the replayed pairs. The strict
  // comparison keeps the earliest of equal candidates.
  for (size_t n = 1; n < pairs.size(); ++n) {
    const float spin_n = n < static_cast<size_t>(samples) ? 0.0f : 1.0f;
    const float spin_best = best < static_cast<size_t>(samples) ? 0.0f : 1.0f;
    if (closeness(pairs[n].first, pairs[n].second, spin_n) >
        closeness(pairs[best].first, pairs[best].second, spin_best))
      best = n;
  }
  // Confirms that the case itself is sound: the bonus has to make the intended spin win before the
  // search is tested against it.
  ASSERT_EQ(best >= static_cast<size_t>(samples) ? 1 : 0, c.expected_spin);

  random_engine.seed(seed);
  const GameState state = position(c.shot_num);
  BestShot shot;
  search_shot(&state, *network, &shot, samples);
  expect_shot(shot, velocity_of(pairs[best].first, pairs[best].second, c.expected_spin));
  // With 300 samples the best lies near the target.
  EXPECT_NEAR(shot.vx, c.target_u * 6.2f - 3.1f, 0.6f);
  // The tolerance is a tenth of the 7.0 range. A target v of 0.8 maps to 0.8 * 7 - 33.7 = -28.1.
  EXPECT_NEAR(shot.vy, c.target_v * 7.0f - 33.7f, 0.7f);
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetSearch,
                         ::testing::Values(TargetCase{"EvenShotPrefersSpinOne", 4, 6, 0.5f, 0.3f, 0.8f, 1},
                                           TargetCase{"EvenShotPrefersSpinZero", 4, 6, -0.5f, 0.7f, 0.2f, 0},
                                           TargetCase{"OddShotPrefersSpinOne", 7, 0, 0.5f, 0.5f, 0.1f, 1},
                                           TargetCase{"OddShotPrefersSpinZero", 15, 0, -0.5f, 0.9f, 0.6f, 0}),
                         [](const ::testing::TestParamInfo<TargetCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Search, SpinZeroWinsOnlyWhenStrictlyBetter) {
  // One sample per spin: the spin-0 candidate is played only when its score
  // is above the spin-1 candidate's; equal scores play spin 1.
  for (float spin_one_score : {0.25f, 0.5f, 0.75f}) {
    int calls = 0;
    auto network = function_network(
        [&](const float* in) {
          return Outputs{0, 0, 0, 0, 0, 0, plane_value(in, 14) == 1.0f ? spin_one_score : 0.5f};
        },
        &calls);
    random_engine.seed(5u);
    const auto pairs = drawn_pairs(5u, 1);
    const GameState state = position(0);
    BestShot shot;
    search_shot(&state, *network, &shot, 1);
    // With one sample, pairs[0] is the spin 0 candidate and pairs[1] the spin 1 candidate, so the
    // spin also serves as the index. Spin 0 scores 0.5, so it wins against 0.25 alone.
    const int spin = spin_one_score < 0.5f ? 0 : 1;
    expect_shot(shot, velocity_of(pairs[spin].first, pairs[spin].second, spin));
  }
}

TEST(Search, TwoSearchesInARowSeeOnlyTheirOwnPosition) {
  init_ring_planes();
  int calls = 0;
  float marked_during_search = 0;
  auto network = function_network(
      [&](const float* in) {
        // Reset on every run, so after a search this holds the sum of plane 0 as the last
        // candidate saw it.
        marked_during_search = 0;
        for (int k = 0; k < kPlaneFloats; ++k) marked_during_search += in[k];
        return Outputs{0, 0, 0, 0, 0, 0, plane_value(in, 6)};
      },
      &calls);
  GameState first = position(0);
  GameState second;
  second.shot_num_ = 1;
  second.stones_[3][0] = 2.375f, second.stones_[3][1] = 4.88f;
  BestShot shot;
  search_shot(&first, *network, &shot, 3);
  search_shot(&second, *network, &shot, 3);

  // The first position has five stones, so any disc left over from it would raise the sum above
  // 16.
  EXPECT_EQ(marked_during_search, 16.0f);  // the one disc at the tee
  std::vector<float> expected(kNumInputPlanes * kPlaneFloats);
  build_position_planes(second.stones_, expected.data());
  // Just the six position planes are compared; the planes after them hold the last candidate's u,
  // v and spin.
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 6 * kPlaneFloats, network->input_));
  EXPECT_TRUE(plane_is(network->input_ + 14 * kPlaneFloats, 1.0f)) << "last candidate rated was spin 1";
}

struct FallbackCase {
  const char* name;
  int32_t samples;
  Outputs outputs;
};
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class Fallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(Fallback, NoKeptCandidatePlaysTheCentreWithSpinOne) {
  const FallbackCase& c = GetParam();
  int calls = 0;
  auto network = function_network([&](const float*) { return c.outputs; }, &calls);
  const GameState state = position(0);
  // Values that the search cannot produce, so a shot left unwritten would fail the comparison.
  BestShot shot{9.0f, 9.0f, 7};
  search_shot(&state, *network, &shot, c.samples);
  expect_shot(shot, fallback_shot());
  EXPECT_EQ(reply(shot), "BESTSHOT 0.000000 -30.200001 1");
}

// A candidate is kept only when its rating is above the starting best of -1000.
// EveryScoreBelowTheFloor rates 3000 * -3 / 7, about -1286, and a NaN rating fails the comparison
// as well, so in each case both spins end without a candidate.
INSTANTIATE_TEST_SUITE_P(
    NoBest, Fallback,
    ::testing::Values(FallbackCase{"ZeroSamples", 0, {0, 0, 0, 0, 0, 0, 1}},
                      FallbackCase{"NegativeSamples", -3, {0, 0, 0, 0, 0, 0, 1}},
                      FallbackCase{"EveryScoreNaN", 10, {0, 0, 0, kNaN, 0, 0, 0}},
                      // -7000 / 7 = -1000: not above the starting best.
                      FallbackCase{"EveryScoreAtTheFloor", 10, {0, 0, 0, 0, -7000.0f, 0, 0}},
                      FallbackCase{"EveryScoreBelowTheFloor", 10, {3000, 0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

TEST(Fallback, IsTheCentreOfTheWindowWithSpinOne) {
  expect_shot(fallback_shot(), velocity_of(0.5f, 0.5f, 1));
}

}  // namespace
