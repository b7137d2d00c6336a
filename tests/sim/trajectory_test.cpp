#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sim/simulator.h"

namespace sim {
namespace {

bool same_bits(const Position& a, const Position& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Asking for the trajectory changes nothing in the result, and the frames
// follow the stones from the delivery point to where they stop.
TEST(Trajectory, FramesFollowTheShotWithoutChangingIt) {
  Position before{};
  before[0] = {2.375f, 4.88f};
  before[1] = {2.2f, 7.5f};  // a guard, outside the house
  const Shot shots[] = {{0.0f, -29.5f, 1}, {-0.7f, -32.0f, 0}, {0.2f, -31.0f, 1}};
  Simulator simulator;
  for (const Shot& shot : shots) {
    SCOPED_TRACE(testing::Message() << "shot " << shot.vx << " " << shot.vy);
    ShotResult plain = simulator.simulate(before, 2, shot);
    Trajectory trajectory;
    trajectory.interval_steps = 20;
    ShotResult traced = simulator.simulate(before, 2, shot, 5, &trajectory);
    EXPECT_TRUE(same_bits(plain.after, traced.after));
    EXPECT_EQ(plain.steps, traced.steps);
    EXPECT_EQ(plain.foul, traced.foul);

    ASSERT_EQ(trajectory.frames.size(), static_cast<size_t>((traced.steps - 1) / 20 + 1));
    EXPECT_EQ(trajectory.frames[0][2].x, kDeliveryX);
    EXPECT_EQ(trajectory.frames[0][2].y, kDeliveryY);
    for (int k : {0, 1}) {
      EXPECT_EQ(trajectory.frames[0][k].x, before[k].x);
      EXPECT_EQ(trajectory.frames[0][k].y, before[k].y);
    }
    // The thrown stone travels down the sheet, and at most 20 steps of about
    // 30 mm apart from one frame to the next.
    for (size_t i = 1; i < trajectory.frames.size(); ++i) {
      const Stone& a = trajectory.frames[i - 1][2];
      const Stone& b = trajectory.frames[i][2];
      if (!b.present()) break;
      EXPECT_LE(b.y, a.y);
      EXPECT_LT(std::hypot(b.x - a.x, b.y - a.y), 20 * 0.034f);
    }
  }
}

}  // namespace
}  // namespace sim
