/*
 * Checks scoring, the area predicates and throw noise. The first two are tables of positions or
 * single stones with their expected answers. The noise tests pass a shot and a seeded generator
 * through apply_noise(), and some then simulate the thrown shot to see where the stone rests. A
 * fixed seed makes each run repeatable, and the generator is shared state that advances with use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "sim/simulator.h"

namespace sim {
namespace {

// Builds a position from slot and stone pairs. Slots not listed stay zero, which counts as absent;
// if a slot is listed twice, the last entry wins.
Position with(std::initializer_list<std::pair<int, Stone>> stones) {
  Position p{};
  for (const auto& [k, s] : stones) p[k] = s;
  return p;
}

TEST(Score, Cases) {
  struct Case {
    const char* what;
    Position position;
    int score;
  };
  // Positive scores belong to odd slots, negative to even. In "odd side with three" the odd stones
  // lie 0, 0.31 and 0.75 m from the centre and the nearest even one 1.71 m, so three count. The
  // house edge lies between 1.97 and 1.976 m.
  const Case cases[] = {
      {"all stones absent", Position{}, 0},
      {"no stone in the house", with({{0, {2.375f, 8.0f}}, {1, {0.3f, 4.88f}}, {2, {4.3f, 4.0f}}}), 0},
      {"just outside the house", with({{1, {2.375f + 1.976f, 4.88f}}}), 0},
      {"just inside the house", with({{1, {2.375f + 1.97f, 4.88f}}}), 1},
      {"odd side with three",
       with({{1, {2.375f, 4.88f}},
             {3, {2.6f, 5.1f}},
             {5, {1.9f, 4.3f}},
             {0, {3.9f, 4.1f}},
             {2, {2.375f, 8.0f}}}),
       3},
      {"even side with two, then an odd stone",
       with({{0, {2.4f, 4.9f}}, {2, {2.1f, 5.2f}}, {1, {2.375f, 3.9f}}, {4, {1.0f, 4.0f}}}), -2},
      {"closest stones split", with({{1, {2.375f, 4.9f}}, {0, {2.5f, 5.2f}}, {3, {2.0f, 4.0f}}}), 1},
      {"absent stones do not count as opponents", with({{14, {2.375f, 5.5f}}, {12, {3.0f, 4.0f}}}), -2},
      {"a closer stone outside the house does not score",
       with({{15, {2.375f, 4.88f}}, {13, {2.375f, 7.2f}}, {0, {2.375f, 9.5f}}}), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(score(c.position), c.score) << c.what;
}

TEST(Areas, BoundariesAreStrict) {
  struct Case {
    Stone stone;
    bool house, play, guard_zone, rink;
  };
  // The areas overlap without nesting: at y 3.195 a stone is 1.685 m from the centre, so in the
  // house, yet already out of play. Points exactly on a limit, such as x 0.145, count as outside.
  // The guard zone starts between y 5.0 and 5.03, not at the centre's 4.88.
  const Case cases[] = {
      {{2.375f, 4.88f}, true, true, false, true},     {{2.375f, 8.0f}, false, true, true, true},
      {{0.145f, 8.0f}, false, false, false, false},   {{0.146f, 8.0f}, false, true, true, true},
      {{2.375f, 11.135f}, false, false, false, true}, {{2.375f, 3.195f}, true, false, false, true},
      {{0.3f, 5.0f}, false, true, false, true},  // beside the house, not beyond the tee line
      {{0.3f, 5.03f}, false, true, true, true},  // beyond the tee line
      {{2.375f, 20.0f}, false, false, false, true},   {{2.375f, 45.405f}, false, false, false, false},
      {{0.0f, 0.0f}, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stone.x << ", " << c.stone.y);
    EXPECT_EQ(in_house(c.stone), c.house);
    EXPECT_EQ(in_play_area(c.stone), c.play);
    EXPECT_EQ(in_free_guard_zone(c.stone), c.guard_zone);
    EXPECT_EQ(in_rink(c.stone), c.rink);
  }
}

TEST(Noise, SameSeedGivesTheSameShot) {
  const Shot asked{0.4f, -30.0f, 1};
  // Generators a and b share a seed and must agree; c must not.
  std::mt19937 a(42), b(42), c(43);
  const Shot first = apply_noise(asked, 0.0725f, 0.29f, a);
  const Shot same = apply_noise(asked, 0.0725f, 0.29f, b);
  const Shot other = apply_noise(asked, 0.0725f, 0.29f, c);
  EXPECT_EQ(first.vx, same.vx);
  EXPECT_EQ(first.vy, same.vy);
  EXPECT_EQ(first.spin, asked.spin);
  EXPECT_NE(first.vx, asked.vx);
  EXPECT_NE(first.vx, other.vx);
  // The generator moves on: the next noisy shot differs.
  EXPECT_NE(apply_noise(asked, 0.0725f, 0.29f, a).vx, first.vx);

  Simulator simulator;
  const ShotResult r1 = simulator.simulate(Position{}, 0, first);
  const ShotResult r2 = simulator.simulate(Position{}, 0, same);
  EXPECT_EQ(r1.after[0].x, r2.after[0].x);
  EXPECT_EQ(r1.after[0].y, r2.after[0].y);
}

TEST(Noise, ZeroDeviationLeavesTheShotAlone) {
  std::mt19937 rng(1);
  const Shot asked{-1.2f, -29.0f, 0};
  const Shot thrown = apply_noise(asked, 0.0f, 0.0f, rng);
  // Compared exactly, so zero deviation may not cost even a rounding step.
  EXPECT_EQ(thrown.vx, asked.vx);
  EXPECT_EQ(thrown.vy, asked.vy);
}

TEST(Noise, LargestAllowedDeviationKeepsTheShotFinite) {
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) {
    const Shot thrown = apply_noise(Shot{0.0f, -30.0f, i % 2}, kMaxNoiseSigma, kMaxNoiseSigma, rng);
    ASSERT_TRUE(std::isfinite(thrown.vx) && std::isfinite(thrown.vy)) << i;
  }
}

// The deviation moves the stone's resting place by about (r1, r2): a draw
// to the tee thrown with noise lands within a few deviations of the tee.
TEST(Noise, DeviationMovesTheRestingPlaceByItsSize) {
  Simulator simulator;
  std::mt19937 rng(7);
  double sum_dx2 = 0.0, sum_dy2 = 0.0;
  const int n = 40;
  for (int i = 0; i < n; ++i) {
    const Shot thrown = apply_noise(draw_shot(kTeeX, kTeeY, i % 2), 0.1f, 0.3f, rng);
    // The offsets are taken from the tee, not from the sample mean, so a steady aiming error would
    // raise the result too. With 40 throws the estimate itself scatters by roughly a tenth, which
    // the tolerances allow for.
    const Stone s = simulator.simulate(Position{}, 0, thrown).after[0];
    sum_dx2 += (s.x - kTeeX) * (s.x - kTeeX);
    sum_dy2 += (s.y - kTeeY) * (s.y - kTeeY);
  }
  EXPECT_NEAR(std::sqrt(sum_dx2 / n), 0.1, 0.05);
  EXPECT_NEAR(std::sqrt(sum_dy2 / n), 0.3, 0.12);
}

}  // namespace
}  // namespace sim
