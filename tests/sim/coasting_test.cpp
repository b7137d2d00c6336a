// Coasting steps skip the engine's full step while no stones touch; the shot
// must come out bit for bit as if the engine had run every step.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sim/simulator.h"

namespace sim {
namespace {

struct Throw {
  Position before;
  int shot_num;
  Shot shot;
};

// Random positions around the house and guards, some with stones frozen
// together or stacked in a line, thrown at with shots from the player's window.
std::vector<Throw> throws(int count) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> x(0.4f, 4.35f), y(3.3f, 11.0f), near(-1.2f, 1.2f);
  std::uniform_real_distribution<float> vx(-3.1f, 3.1f), vy(-33.7f, -26.7f);
  std::vector<Throw> out;
  for (int i = 0; i < count; ++i) {
    Throw t{};
    t.shot_num = 1 + static_cast<int>(rng() % 15);
    for (int k = 0; k < t.shot_num; ++k) {
      if (rng() % 4 == 0) continue;
      t.before[k] = rng() % 2 ? Stone{x(rng), y(rng)} : Stone{kTeeX + near(rng), kTeeY + 0.8f * near(rng)};
    }
    if (i % 5 == 0 && t.shot_num >= 3) {  // a frozen pair
      t.before[1] = Stone{2.2f, 5.0f};
      t.before[2] = Stone{2.2f + 2.0f * kStoneRadius, 5.0f};
    }
    if (i % 7 == 0 && t.shot_num >= 4) {  // stones in a line, touching
      for (int k = 0; k < 3; ++k) t.before[k] = Stone{kTeeX, 4.3f + 2.0f * kStoneRadius * k};
    }
    t.shot = Shot{vx(rng), vy(rng), static_cast<int>(rng() % 2)};
    out.push_back(t);
  }
  // Stones behind the house stay in the world until the end and can be hit.
  Throw behind{};
  behind.before[0] = Stone{kTeeX, 2.0f};
  behind.shot_num = 1;
  behind.shot = Shot{-0.7f, -33.0f, 0};
  out.push_back(behind);
  return out;
}

TEST(Coasting, GivesTheSameShotsAsStepping) {
  Simulator coasting, stepping;
  stepping.set_coasting(false);
  int engine_steps = 0, steps = 0;
  for (const Throw& t : throws(160)) {
    const ShotResult a = coasting.simulate(t.before, t.shot_num, t.shot);
    const ShotResult b = stepping.simulate(t.before, t.shot_num, t.shot);
    SCOPED_TRACE(testing::Message() << "shot " << t.shot_num << ": " << t.shot.vx << ", " << t.shot.vy
                                    << " spin " << t.shot.spin);
    ASSERT_EQ(a.steps, b.steps);
    ASSERT_EQ(a.foul, b.foul);
    for (int k = 0; k < kNumStones; ++k) {
      ASSERT_EQ(a.after[k].x, b.after[k].x) << k;
      ASSERT_EQ(a.after[k].y, b.after[k].y) << k;
    }
    EXPECT_EQ(b.engine_steps, b.steps);
    engine_steps += a.engine_steps;
    steps += a.steps;
  }
  // Coasting is only worth having if it carries most of the steps.
  EXPECT_LT(engine_steps, steps / 4);
}

}  // namespace
}  // namespace sim
