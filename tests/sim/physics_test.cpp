/*
 * Runs the shot simulator and the throw speed cap on small hand-made positions and compares the
 * outcome with the friction formula, measured resting places or the rules. The usual path is a
 * start Position, a shot number and a Shot passed to simulate(), then a look at the ShotResult.
 * The shot number is also the slot of the thrown stone, so its resting place is read from r.after
 * at that same index. Throws have negative vy because play runs toward smaller y. Tolerances are
 * used where curl or stepping matters, exact equality where nothing may change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/simulator.h"
#include "sim/throw_speed.h"

namespace sim {
namespace {

float distance(const Stone& a, const Stone& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Fixed points stored as stones so that distance() can measure to them directly.
const Stone kDelivery{kDeliveryX, kDeliveryY};
const Stone kTee{kTeeX, kTeeY};

// A lone stone slides v^2 / (2 * 12.009216) and stops after v / 12.009216 s.
TEST(Physics, DrawOnEmptySheetStopsWhereTheFrictionFormulaSays) {
  Simulator simulator;
  for (float speed : {27.0f, 28.0f, 29.0f, 30.0f}) {
    for (int spin : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "speed " << speed << " spin " << spin);
      // At speed 30 the formula gives 900 / 24.018 = 37.47 m and 30 / 12.009216 = 2.498 s, hence
      // about 2498 steps of one millisecond. Presence is asserted first because a removed stone
      // has no resting place to measure.
      const ShotResult r = simulator.simulate(Position{}, 0, Shot{0.0f, -speed, spin});
      ASSERT_TRUE(r.after[0].present());
      EXPECT_FALSE(r.foul);
      // The curl bends the path slightly, so the straight distance is a little shorter.
      const float expected = speed * speed / (2.0f * kIceFriction);
      // This accepts a straight distance 5 to 25 mm short of the formula.
      EXPECT_NEAR(distance(kDelivery, r.after[0]), expected - 0.015f, 0.01f);
      EXPECT_NEAR(r.steps, speed / kIceFriction * 1000.0f, 1.0f);
    }
  }
}

TEST(Physics, SpinDecidesTheSideTheStoneCurlsTo) {
  Simulator simulator;
  const ShotResult zero = simulator.simulate(Position{}, 0, Shot{0.0f, -29.5f, 0});
  const ShotResult one = simulator.simulate(Position{}, 0, Shot{0.0f, -29.5f, 1});
  // Both throws start with vx 0, so the 2.4 m between the two results comes from curl alone: spin
  // 0 bends toward larger x, spin 1 toward smaller. Equal y shows that spin does not change the
  // length.
  EXPECT_NEAR(zero.after[0].x, 3.54f, 0.02f);
  EXPECT_NEAR(one.after[0].x, 1.13f, 0.02f);
  EXPECT_NEAR(zero.after[0].y, one.after[0].y, 0.02f);
}

TEST(Physics, DrawShotComesToRestNearItsTarget) {
  const Stone targets[] = {kTee,           {2.375f, 3.4f}, {2.375f, 6.3f}, {1.0f, 4.88f},
                           {3.75f, 4.88f}, {1.6f, 5.8f},   {3.1f, 8.5f},   {2.375f, 10.5f}};
  Simulator simulator;
  for (const Stone& target : targets) {
    for (int spin : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "target " << target.x << ", " << target.y << " spin " << spin);
      // Thrown as stone 3 although slots 0 to 2 are empty: the result must still land in slot 3.
      const ShotResult r = simulator.simulate(Position{}, 3, draw_shot(target.x, target.y, spin));
      EXPECT_LT(distance(r.after[3], target), 0.06f);
    }
  }
}

TEST(Physics, TakeoutRemovesTheStruckStone) {
  Position before{};
  before[0] = kTee;
  // Straight at the stone on the tee, for each spin.
  const Shot shots[] = {{-0.7f, -32.0f, 0}, {0.7f, -32.0f, 1}};
  Simulator simulator;
  for (const Shot& shot : shots) {
    SCOPED_TRACE(testing::Message() << "spin " << shot.spin);
    const ShotResult r = simulator.simulate(before, 1, shot);
    EXPECT_FALSE(r.after[0].present());
    ASSERT_TRUE(r.after[1].present());
    EXPECT_LT(distance(r.after[1], kTee), 0.5f);
  }
}

TEST(Physics, StonesLeavingThePlayAreaAreRemoved) {
  struct Case {
    const char* what;
    Shot shot;
  };
  const Case cases[] = {
      {"off the side toward +x", {3.1f, -30.0f, 0}},
      {"off the side toward -x", {-3.1f, -30.0f, 1}},
      {"short of the hog line", {0.0f, -25.0f, 0}},
      {"past the back", {0.0f, -33.7f, 1}},
  };
  Position before{};
  before[0] = Stone{0.6f, 4.88f};  // off the stones' paths; must stay
  Simulator simulator;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShotResult r = simulator.simulate(before, 1, c.shot);
    EXPECT_FALSE(r.after[1].present());
    // Exact comparison: a stone that nothing touches must come back with the same coordinates, not
    // merely close ones.
    EXPECT_EQ(r.after[0].x, before[0].x);
    EXPECT_EQ(r.after[0].y, before[0].y);
  }
}

TEST(Physics, AStoneLeavingTheRinkStopsTheRunEarly) {
  Simulator simulator;
  const ShotResult side = simulator.simulate(Position{}, 0, Shot{3.1f, -30.0f, 0});
  const ShotResult back = simulator.simulate(Position{}, 0, Shot{0.0f, -33.7f, 0});
  // Both leave the rink well before they would have stopped.
  EXPECT_LT(side.steps, 1000);
  // Stopping by friction from 33.7 would take about 2806 steps, so the run has to end before step
  // 2706.
  EXPECT_LT(back.steps, 33.7f / kIceFriction * 1000.0f - 100.0f);
}

TEST(Physics, FreeGuardRuleRestoresThePosition) {
  Position before{};
  before[0] = Stone{2.375f, 8.0f};  // a centre guard
  before[1] = Stone{2.0f, 4.5f};    // in the house: not protected
  const Shot through_the_guard{-0.6f, -32.0f, 0};
  struct Case {
    int shot_num;
    int free_guard;
    bool foul;
  };
  // A foul needs shot_num below free_guard: 4 < 5 and 6 < 8 are fouls, 5 < 5 is not, and 0
  // switches the rule off. The throw is the same in each case, so only these two numbers decide.
  const Case cases[] = {{2, 5, true}, {4, 5, true}, {5, 5, false}, {2, 0, false}, {6, 8, true}};
  Simulator simulator;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shot " << c.shot_num << " free guard " << c.free_guard);
    const ShotResult r = simulator.simulate(before, c.shot_num, through_the_guard, c.free_guard);
    EXPECT_EQ(r.foul, c.foul);
    if (c.foul) {
      // The loop covers the thrown stone's slot too. It was empty before, so a foul also takes the
      // thrown stone away.
      for (int k = 0; k < kNumStones; ++k) {
        EXPECT_EQ(r.after[k].x, before[k].x) << k;
        EXPECT_EQ(r.after[k].y, before[k].y) << k;
      }
    } else {
      EXPECT_FALSE(r.after[0].present());
    }
  }
}

TEST(Physics, RemovingAStoneOutsideTheGuardZoneIsNoFoul) {
  Position before{};
  before[0] = kTee;
  // The same throw as the spin 0 takeout. A foul would put the struck stone back, so its absence
  // also shows that the position was not restored.
  const ShotResult r = Simulator().simulate(before, 1, Shot{-0.7f, -32.0f, 0});
  EXPECT_FALSE(r.foul);
  EXPECT_FALSE(r.after[0].present());
}

TEST(Physics, UnusableInputNeverBreaksTheRun) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Position before{};
  before[0] = kTee;
  Position broken = before;
  broken[2] = Stone{nan, 5.0f};
  broken[3] = Stone{2.0f, inf};
  broken[4] = Stone{-7.0f, 6.0f};  // off the sheet
  struct Case {
    const char* what;
    Position position;
    Shot shot;
  };
  // The first three cases spoil the shot and the last spoils the position. Squaring 1e30 gives
  // 1e60, far above the float maximum of about 3.4e38. In the last case the throw is sound but
  // slides only 400 / 24.018 = 16.7 m, too short to stay in play, so slot 1 ends empty there as
  // well.
  const Case cases[] = {
      {"non-finite velocity", before, {nan, -29.0f, 0}},
      {"infinite velocity", before, {0.0f, -inf, 1}},
      {"huge velocity", before, {1e30f, -1e30f, 0}},
      {"stones off the sheet or non-finite", broken, {0.0f, -20.0f, 0}},
  };
  Simulator simulator;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShotResult r = simulator.simulate(c.position, 1, c.shot);
    EXPECT_FALSE(r.after[1].present());
    EXPECT_EQ(r.after[0].x, kTee.x);
    for (int k = 2; k < kNumStones; ++k) EXPECT_FALSE(r.after[k].present()) << k;
  }
  // One past each end of the slots 0 to 15; a bad shot number throws, while bad coordinates or
  // speeds do not.
  EXPECT_THROW(simulator.simulate(before, 16, Shot{}), std::out_of_range);
  EXPECT_THROW(simulator.simulate(before, -1, Shot{}), std::out_of_range);
}

TEST(Physics, ThrowSpeedIsCappedInItsDirection) {
  const float max = std::numeric_limits<float>::max();
  struct Case {
    Shot shot;
    float vx, vy;  // expected after the cap
  };
  // With equal components the capped vector has length kMaxThrowSpeed only if each one is the cap
  // divided by the square root of 2.
  const float diagonal = kMaxThrowSpeed / std::sqrt(2.0f);
  const Case cases[] = {
      {{3.0f, -29.0f, 1}, 3.0f, -29.0f},                    // a real throw is untouched
      {{0.0f, -kMaxThrowSpeed, 0}, 0.0f, -kMaxThrowSpeed},  // at the cap
      {{0.0f, -2e4f, 0}, 0.0f, -kMaxThrowSpeed},
      {{3e38f, 3e38f, 0}, diagonal, diagonal},  // the float hypotenuse would overflow
      {{-max, max, 0}, -diagonal, diagonal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shot.vx << " " << c.shot.vy);
    const Shot capped = cap_throw_speed(c.shot);
    EXPECT_FLOAT_EQ(capped.vx, c.vx);
    EXPECT_FLOAT_EQ(capped.vy, c.vy);
    EXPECT_EQ(capped.spin, c.shot.spin);
  }
}

TEST(Physics, ResultsDoNotDependOnEarlierShots) {
  Position before{};
  before[0] = kTee;
  before[1] = Stone{2.6f, 5.3f};
  before[2] = Stone{2.2f, 8.1f};
  const Shot shot{-0.5f, -31.0f, 0};
  Simulator fresh;
  const ShotResult first = fresh.simulate(before, 3, shot);
  Simulator used;
  // Five different throws, as stones 3 to 7 with both spins, give the simulator a past that could
  // leak into the next result.
  for (int i = 0; i < 5; ++i) used.simulate(before, 3 + i, Shot{0.3f * i, -30.0f - i, i % 2});
  const ShotResult again = used.simulate(before, 3, shot);
  // Exact equality, since even a rounding difference would mean that state survived from an
  // earlier run.
  EXPECT_EQ(first.steps, again.steps);
  for (int k = 0; k < kNumStones; ++k) {
    EXPECT_EQ(first.after[k].x, again.after[k].x) << k;
    EXPECT_EQ(first.after[k].y, again.after[k].y) << k;
  }
}

}  // namespace
}  // namespace sim
